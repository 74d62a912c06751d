// Pictures lent out and drawn into again: pixels come back only once nobody holds them.
#include <gtest/gtest.h>

#include <thread>

#include "MediaIO/BitmapPool.h"

namespace clipmoor {
namespace {

TEST(BitmapPool, PixelsComeBackOnlyWhenTheLastHolderLetsGo) {
    auto pool = std::make_shared<BitmapPool>(2);
    EXPECT_TRUE(pool->take().empty());
    auto shown = BitmapPool::share(pool, Bitmap(8, 4));
    const std::uint8_t* pixels = shown->data();
    auto alsoShown = shown;
    shown.reset();
    EXPECT_TRUE(pool->take().empty());  // still held
    std::thread([held = std::move(alsoShown)]() mutable { held.reset(); }).join();
    Bitmap again = pool->take();
    EXPECT_EQ(again.data(), pixels);
    EXPECT_EQ(again.width(), 8);
    EXPECT_TRUE(pool->take().empty());
}

TEST(BitmapPool, KeepsAtMostItsCountAndNothingOnceGone) {
    auto pool = std::make_shared<BitmapPool>(1);
    {
        auto a = BitmapPool::share(pool, Bitmap(2, 2));
        auto b = BitmapPool::share(pool, Bitmap(2, 2));
    }
    EXPECT_FALSE(pool->take().empty());
    EXPECT_TRUE(pool->take().empty());
    auto outliving = BitmapPool::share(pool, Bitmap(2, 2));
    pool.reset();
    outliving.reset();  // freed, no pool to go back to
}

TEST(Bitmap, AMovedFromPictureIsEmptyNotASizeWithoutPixels) {
    Bitmap a(4, 3);
    Bitmap b = std::move(a);
    EXPECT_TRUE(a.empty());
    EXPECT_EQ(a.width(), 0);
    EXPECT_EQ(a.stride(), 0);
    EXPECT_EQ(b.width(), 4);
    Bitmap c;
    c = std::move(b);
    EXPECT_TRUE(b.empty());
    EXPECT_EQ(c.height(), 3);
    EXPECT_NE(c.data(), nullptr);
}

}  // namespace
}  // namespace clipmoor
