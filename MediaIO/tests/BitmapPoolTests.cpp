// Pictures lent out and drawn into again: pixels come back only once nobody holds them.
#include <gtest/gtest.h>

#include <thread>

#include "MediaIO/BitmapPool.h"

namespace clipmoor {
namespace {

TEST(BitmapPool, PixelsComeBackOnlyWhenTheLastHolderLetsGo) {
    auto pool = std::make_shared<BitmapPool>(4);
    auto shown = BitmapPool::share(pool, pool->take(8, 4));
    const std::uint8_t* pixels = shown->data();
    auto alsoShown = shown;
    shown.reset();
    const Bitmap whileHeld = pool->take(8, 4);
    EXPECT_NE(whileHeld.data(), pixels);
    std::thread([held = std::move(alsoShown)]() mutable { held.reset(); }).join();
    EXPECT_NE(pool->take(4, 8).data(), pixels);  // another size gets pixels of its own
    const Bitmap again = pool->take(8, 4);
    EXPECT_EQ(again.data(), pixels);
    EXPECT_EQ(again.width(), 8);
    EXPECT_EQ(again.height(), 4);
}

TEST(BitmapPool, KeepsTheNewestUpToItsCountAndNothingOnceGone) {
    auto pool = std::make_shared<BitmapPool>(1);
    Bitmap older(2, 2);
    Bitmap newer(3, 3);
    const std::uint8_t* newest = newer.data();
    pool->giveBack(std::move(older));
    pool->giveBack(std::move(newer));
    EXPECT_EQ(pool->take(3, 3).data(), newest);
    auto outliving = BitmapPool::share(pool, Bitmap(2, 2));
    pool.reset();
    outliving.reset();  // freed, with no pool to go back to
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
