/*
 * Checks generated frames by reading each frame's index back from its own pixels. One test pulls
 * frames through next() until an empty view marks the end; the other draws chosen indices directly
 * and compares them.
 */
#include <gtest/gtest.h>

#include "MediaIO/ComposedFrames.h"

namespace clipmoor {
namespace {

TEST(SyntheticFrames, GivesEveryFrameInOrderThenStops) {
    SyntheticFrames frames(64, 36, 30, 5);
    for (std::int64_t i = 0; i < 5; ++i) {
        const ImageView view = frames.next();
        ASSERT_FALSE(view.empty());
        EXPECT_EQ(view.width, 64);
        EXPECT_EQ(view.height, 36);
        EXPECT_EQ(SyntheticFrames::indexShown(view), i);
        EXPECT_EQ(view.pixel(10, 20)[3], 255);
    }
    EXPECT_TRUE(frames.next().empty());
}

TEST(SyntheticFrames, IndexAndEdgeDifferBetweenFrames) {
    SyntheticFrames frames(320, 180, 30, 1);
    Bitmap a(320, 180), b(320, 180);
    // The index may lie far beyond the single frame this source was given.
    frames.draw(1234, a);
    frames.draw(1235, b);
    EXPECT_EQ(SyntheticFrames::indexShown(a.view()), 1234);
    EXPECT_EQ(SyntheticFrames::indexShown(b.view()), 1235);
    // The edge moved: some pixel below the blocks changed.
    bool moved = false;
    // Compares only green along row 100, stopping at the first difference.
    for (int x = 0; x < 320 && !moved; ++x)
        moved = a.row(100)[4 * x + 1] != b.row(100)[4 * x + 1];
    EXPECT_TRUE(moved);
}

}  // namespace
}  // namespace clipmoor
