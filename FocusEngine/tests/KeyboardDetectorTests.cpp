/*
 * Checks keyboard detection at three levels: the periodicity of one row of values, the decision
 * for a whole grid, and the time ranges built from a series of grids. The grids are drawn by hand
 * with stripes 12 cells apart, the pitch that 36 px keys have at 3 px per cell. Most negative
 * cases differ from a valid keyboard in one respect, so a failure points to the rule that broke.
 */
#include <gtest/gtest.h>

#include "FocusEngine/KeyboardDetector.h"
#include "GridFrames.h"

namespace clipmoor {
namespace {

using namespace clipmoor::testing;

// A 120 × 260 portrait grid, flat, with stripes `period` cells apart across the keyboard band.
LumaFrame keyboardFrame(double tMs, int period, float low = 40, float high = 220) {
    LumaFrame frame = grid(tMs, 120, 260, 128);
    // Both ends are included, which gives the 69 rows that the detector examines in a grid of 260
    // rows.
    for (int r = 166; r <= 234; ++r)
        for (int c = 0; c < 120; ++c)
            cell(frame, c, r) = (c % period) < period / 2 ? low : high;
    return frame;
}

TEST(KeyboardPeriodicity, FlatRowsAndShortRowsAreNeverPeriodic) {
    // Fault: a faint pattern (variance at most 25) counted as keys.
    std::vector<float> faint(120);
    // Values 5 below and 5 above the mean of 128 have a variance of exactly 25, the highest that
    // still counts as flat.
    for (std::size_t i = 0; i < faint.size(); ++i)
        faint[i] = (i % 12) < 6 ? 123 : 133;
    EXPECT_EQ(KeyboardDetector::periodicity(faint, 12), 0);
    std::vector<float> strong = faint;
    for (float& v : strong)
        v = v < 128 ? 40 : 220;
    EXPECT_GT(KeyboardDetector::periodicity(strong, 12), 0.9);
    EXPECT_EQ(KeyboardDetector::periodicity(std::vector<float>(13, 0), 12), 0) << "period + 2 reaches n";
}

TEST(KeyboardFrame, KeyPitchStripesOnly) {
    // Faults: stripes of half the pitch taken for keys (their half-pitch autocorrelation is as
    // high), or a grid too short for the band examined at all.
    const LumaFrame keys = keyboardFrame(0, 12);
    EXPECT_TRUE(KeyboardDetector::showsKeyboard(keys.columns, keys.rows, keys.values));
    // Stripes 6 cells apart also repeat every 12 cells, so a test at the key pitch alone would
    // accept them.
    const LumaFrame fine = keyboardFrame(0, 6);
    EXPECT_FALSE(KeyboardDetector::showsKeyboard(fine.columns, fine.rows, fine.values));
    // 4 levels either side of 128 give a variance of 16, below the limit of 25.
    const LumaFrame faint = keyboardFrame(0, 12, 124, 132);
    EXPECT_FALSE(KeyboardDetector::showsKeyboard(faint.columns, faint.rows, faint.values));
    const LumaFrame flat = grid(0, 120, 260, 128);
    EXPECT_FALSE(KeyboardDetector::showsKeyboard(flat.columns, flat.rows, flat.values));

    // The stripes are strong and have the right pitch in all rows, so only the height of 4 rows
    // can rule this grid out.
    LumaFrame tiny = grid(0, 120, 4);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 120; ++c)
            cell(tiny, c, r) = (c % 12) < 6 ? 40 : 220;
    EXPECT_FALSE(KeyboardDetector::showsKeyboard(tiny.columns, tiny.rows, tiny.values));
    EXPECT_FALSE(KeyboardDetector::showsKeyboard(120, 260, std::vector<float>(10, 0))) << "too few values";

    // 18 of the 69 rows examined are enough, 17 are not.
    LumaFrame partial = grid(0, 120, 260, 128);
    // 17 of 69 rows is just under a quarter and 18 just over it.
    for (int rowsWithKeys : {17, 18}) {
        SCOPED_TRACE(rowsWithKeys);
        partial = grid(0, 120, 260, 128);
        for (int r = 166; r < 166 + rowsWithKeys; ++r)
            for (int c = 0; c < 120; ++c)
                cell(partial, c, r) = (c % 12) < 6 ? 40 : 220;
        EXPECT_EQ(KeyboardDetector::showsKeyboard(120, 260, partial.values), rowsWithKeys == 18);
    }
}

TEST(KeyboardIntervals, RunsJoinedAndShortOnesDropped) {
    const auto frames = [](std::vector<std::pair<double, bool>> list) {
        std::vector<LumaFrame> out;
        for (auto [t, keys] : list)
            out.push_back(keys ? keyboardFrame(t, 12) : grid(t, 120, 260, 128));
        return out;
    };
    // A run starts at its first frame with keys and ends at the next frame without, so 1000 to
    // 3000 becomes 1000 to 3100. A run still open at the last frame ends at endMs, here 1634. The
    // gap from 3100 to 3500 is bridged, the one from 1500 to 2200 is not, and a run of 100 ms is
    // dropped.
    struct Case {
        const char* name;
        std::vector<std::pair<double, bool>> frames;
        double endMs;
        std::vector<TimeRange> expected;
    } cases[] = {
        {"one run", {{900, false}, {1000, true}, {3000, true}, {3100, false}}, 5000, {{1000, 3100}}},
        {"joined across a 400 ms gap",
         {{1000, true}, {3000, true}, {3100, false}, {3500, true}, {4000, true}, {4100, false}},
         5000,
         {{1000, 4100}}},
        {"700 ms apart stay apart",
         {{1000, true}, {1500, false}, {2200, true}, {2700, false}},
         5000,
         {{1000, 1500}, {2200, 2700}}},
        {"one frame is too short", {{1000, false}, {1100, true}, {1200, false}}, 5000, {}},
        {"to the end of the movie", {{1000, false}, {1100, true}, {1200, true}}, 1634, {{1100, 1634}}},
        {"no frames", {}, 1000, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(KeyboardDetector::intervals(frames(c.frames), c.endMs), c.expected);
    }
}

}  // namespace
}  // namespace clipmoor
