#include <gtest/gtest.h>

#include "FocusEngine/ResultDetector.h"
#include "GridFrames.h"

namespace clipmoor {
namespace {

using namespace clipmoor::testing;

// Frames every 100 ms from 0 to 5000 ms; the frame at `changeAt` and later show a block.
std::vector<LumaFrame> frames(int columns, int rows, double changeAt, int c0, int r0, int w, int h) {
    std::vector<LumaFrame> out;
    for (int i = 0; i <= 50; ++i) {
        LumaFrame f = grid(i * 100.0, columns, rows);
        out.push_back(i * 100.0 >= changeAt ? withBlock(f, c0, r0, w, h, 200) : f);
    }
    return out;
}

TEST(ResultWindow, BaselineAndCandidateFrames) {
    // A block that appears at `changeAt` shows only when the candidate is at or after it and the
    // baseline before it: this pins which frames the window picks.
    struct Case {
        const char* name;
        double changeAt;
        ResultDetector::Tap tap;
        bool found;
    } cases[] = {
        // Baseline 1900 (2000 is too close to the tap), candidate 3100 with the next step at 5000.
        {"candidate at 3100", 3100, {2000, 5000}, true},
        {"nothing after 3100", 3200, {2000, 5000}, false},
        {"baseline 1900, not 2000", 2000, {2000, 5000}, true},
        {"baseline not 1800", 1900, {2000, 5000}, false},
        // With the next step at 2600 the window ends at 2550: the candidate is 2500.
        {"candidate 2500", 2500, {2000, 2600}, true},
        {"candidate not 2600", 2600, {2000, 2600}, false},
        // A tap before the first frame + 30 ms takes the first frame as baseline.
        {"early tap", 100, {20, 1000}, true},
        // The next step 40 ms after the tap: the window ends before the baseline.
        {"window before the baseline", 2000, {2000, 2040}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto rect = ResultDetector::result(c.tap, frames(30, 20, c.changeAt, 4, 4, 3, 3));
        EXPECT_EQ(rect.has_value(), c.found);
        if (rect && c.found) {
            EXPECT_EQ(*rect, Rect(4.0 / 30, 4.0 / 20, 3.0 / 30, 3.0 / 20));
        }
    }
    EXPECT_FALSE(ResultDetector::result({100, 1000}, std::vector<LumaFrame>{}));
}

TEST(ResultSize, TooFewOrTooManyChangedCells) {
    const ResultDetector::Tap tap{1000, 5000};
    struct Case {
        const char* name;
        int w, h;
        bool found;
    } cases[] = {
        {"5 cells", 5, 1, false},
        {"6 cells in 2 x 3", 2, 3, true},
        {"half of the grid", 30, 10, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto rect = ResultDetector::result(tap, frames(30, 20, 1500, 0, 0, c.w, c.h));
        EXPECT_EQ(rect.has_value(), c.found);
    }
    // A candidate of another grid size gives nothing.
    auto mixed = frames(30, 20, 99999, 0, 0, 1, 1);
    mixed[15] = grid(1500, 30, 21, 200);
    EXPECT_FALSE(ResultDetector::result({1000, 1600}, mixed));
}

TEST(ResultRegion, BoxesRegionsOfEnoughCellsWithoutDiagonals) {
    // 100 × 60 = 6,000 cells: regions of 60 cells count.
    const int columns = 100, rows = 60;
    const auto masked = [&](std::vector<std::array<int, 4>> blocks) {
        std::vector<std::uint8_t> mask(static_cast<std::size_t>(columns) * rows, 0);
        for (auto [c0, r0, w, h] : blocks)
            for (int r = r0; r < r0 + h; ++r)
                for (int c = c0; c < c0 + w; ++c)
                    mask[static_cast<std::size_t>(r) * columns + c] = 1;
        return mask;
    };
    // Two blocks of 100 cells: one box over both.
    EXPECT_EQ(ResultDetector::region(masked({{0, 0, 10, 10}, {50, 40, 10, 10}}), columns, rows, 60),
              Rect(0, 0, 0.6, 50.0 / 60));
    // A block and a speck of 20: the block alone.
    EXPECT_EQ(ResultDetector::region(masked({{10, 10, 10, 10}, {80, 50, 5, 4}}), columns, rows, 60),
              Rect(0.1, 10.0 / 60, 0.1, 10.0 / 60));
    // A diagonal staircase of 8 cells is 8 regions of one cell.
    std::vector<std::array<int, 4>> stairs;
    for (int i = 0; i < 8; ++i)
        stairs.push_back({i, i, 1, 1});
    EXPECT_FALSE(ResultDetector::region(masked(stairs), columns, rows, 2));
    EXPECT_TRUE(ResultDetector::region(masked({{0, 0, 2, 1}}), columns, rows, 2));
    // The whole pipeline through detect, one answer per tap.
    const auto all = ResultDetector::detect(frames(30, 20, 1500, 4, 4, 3, 3),
                                            std::vector<ResultDetector::Tap>{{1000, 5000}, {3000, 5000}});
    ASSERT_EQ(all.size(), 2u);
    EXPECT_TRUE(all[0]);
    EXPECT_FALSE(all[1]);
}

}  // namespace
}  // namespace clipmoor
