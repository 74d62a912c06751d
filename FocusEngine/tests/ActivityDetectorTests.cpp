#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "FocusEngine/ActivityDetector.h"
#include "GridFrames.h"

namespace clipmoor {
namespace {

using namespace clipmoor::testing;
using ActivityDetector::Change;
using Kind = Activity::Kind;

TEST(ActivityChange, CountsOnlyCellsBeyondTheThresholdAndNeedsThree) {
    // Faults: a difference of exactly 12 counted, or two cells taken for a change.
    struct Case {
        const char* name;
        int cells;
        float delta;
        bool change;
    } cases[] = {
        {"identical", 0, 0, false},   {"two cells", 2, 50, false},       {"three cells", 3, 50, true},
        {"exactly 12", 5, 12, false}, {"just above 12", 5, 12.5f, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const LumaFrame before = grid(0, 20, 20);
        LumaFrame after = grid(100, 20, 20);
        for (int i = 0; i < c.cells; ++i)
            cell(after, 3 + i, 4) += c.delta;
        const auto found = ActivityDetector::change(before, after);
        ASSERT_EQ(found.has_value(), c.change);
        if (found) {
            EXPECT_EQ(found->tMs, 100);
            EXPECT_EQ(found->kind, Kind::local);
            EXPECT_EQ(found->cells.size(), static_cast<std::size_t>(c.cells));
            EXPECT_EQ(found->rect, Rect(3.0 / 20, 4.0 / 20, c.cells / 20.0, 1.0 / 20));
        }
    }
}

TEST(ActivityChange, FramesOfDifferentGridsGiveNone) {
    EXPECT_FALSE(ActivityDetector::change(grid(0, 20, 20), grid(100, 20, 21, 200)));
}

TEST(ActivityChange, KindsFollowShareAndShift) {
    // Faults: the scroll test run below 6 %, a shifted page not taken for a scroll, a cross-fade or
    // a partly changed page taken for one.
    const LumaFrame page = noise(0, 20, 30, 7);

    // A bar moved by two rows: 5 % of the cells, local even though a shift would match.
    LumaFrame bar = withBlock(grid(0, 20, 20), 5, 5, 10, 1, 220);
    LumaFrame barMoved = withBlock(grid(100, 20, 20), 5, 7, 10, 1, 220);

    // The page moved up by 3 rows, new content at the bottom.
    LumaFrame scrolled = noise(100, 20, 30, 8);
    for (int r = 0; r < 27; ++r)
        for (int c = 0; c < 20; ++c)
            cell(scrolled, c, r) = cell(page, c, r + 3);

    // Half of another page blended in everywhere.
    const LumaFrame other = noise(100, 20, 30, 9);
    LumaFrame fade = other;
    for (std::size_t i = 0; i < fade.values.size(); ++i)
        fade.values[i] = 0.5f * page.values[i] + 0.5f * other.values[i];

    // A fifth of the page changed in place.
    LumaFrame part = page;
    part.tMs = 100;
    for (int r = 0; r < 6; ++r)
        for (int c = 0; c < 20; ++c)
            cell(part, c, r) = std::fmod(cell(part, c, r) + 128, 256.0f);

    struct Case {
        const char* name;
        const LumaFrame& before;
        const LumaFrame& after;
        Kind kind;
    } cases[] = {
        {"5 % moved", bar, barMoved, Kind::local},
        {"scrolled by 3 rows", page, scrolled, Kind::scroll},
        {"cross-fade", page, fade, Kind::transition},
        {"20 % without a shift", page, part, Kind::local},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto found = ActivityDetector::change(c.before, c.after);
        ASSERT_TRUE(found);
        EXPECT_EQ(found->kind, c.kind);
    }
}

TEST(ActivityScroll, OneCellShiftsAndSmallGridsAreNeverScrolls) {
    // Faults: a shift of one cell tried, a 5-row grid given a vertical test, a 5-column one a
    // horizontal test.
    const auto shifted = [](const LumaFrame& page, int down, int right) {
        LumaFrame out = page;
        for (int r = 0; r < page.rows; ++r)
            for (int c = 0; c < page.columns; ++c) {
                const int sr = r + down, sc = c + right;
                if (sr < page.rows && sc < page.columns)
                    cell(out, c, r) = page.values[static_cast<std::size_t>(sr) * page.columns + sc];
            }
        return out;
    };
    const LumaFrame tall = noise(0, 20, 30, 1);
    EXPECT_FALSE(ActivityDetector::isScroll(tall.values, shifted(tall, 1, 0).values, 20, 30));
    EXPECT_TRUE(ActivityDetector::isScroll(tall.values, shifted(tall, 2, 0).values, 20, 30));

    const LumaFrame flat = noise(0, 30, 5, 2);
    EXPECT_FALSE(ActivityDetector::isScroll(flat.values, shifted(flat, 2, 0).values, 30, 5));
    EXPECT_TRUE(ActivityDetector::isScroll(flat.values, shifted(flat, 0, 3).values, 30, 5));

    const LumaFrame narrow = noise(0, 5, 5, 3);
    EXPECT_FALSE(ActivityDetector::isScroll(narrow.values, shifted(narrow, 0, 2).values, 5, 5));
    EXPECT_FALSE(ActivityDetector::isScroll(narrow.values, narrow.values, 5, 5)) << "no difference at all";
}

Change localChange(double tMs, Rect rect, std::vector<int> cells = {1, 2, 3, 4, 5}) {
    return Change{tMs, rect, Kind::local, std::move(cells)};
}

TEST(ActivityBlinks, ASpotRepeatedInPlaceDisappearsWithItsFirstOccurrence) {
    // Faults: the first occurrence kept, or changes outside 250 to 1300 ms taken for a blink.
    const Rect spot(0.5, 0.5, 0.05, 0.05);
    struct Case {
        double apartMs;
        std::size_t left;
    } cases[] = {{500, 0}, {200, 2}, {1400, 2}, {250, 0}, {1300, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.apartMs);
        const auto kept =
            ActivityDetector::removeBlinks({localChange(1000, spot), localChange(1000 + c.apartMs, spot)});
        EXPECT_EQ(kept.size(), c.left);
    }
    // A large change or one elsewhere is no blink.
    const Rect large(0.1, 0.1, 0.3, 0.3);
    EXPECT_EQ(ActivityDetector::removeBlinks({localChange(0, large), localChange(500, large)}).size(), 2u);
    EXPECT_EQ(
        ActivityDetector::removeBlinks({localChange(0, spot), localChange(500, Rect(0.1, 0.1, 0.05, 0.05))})
            .size(),
        2u);
    // A spot toggling every 500 ms leaves nothing.
    std::vector<Change> toggling;
    for (int i = 0; i < 8; ++i)
        toggling.push_back(localChange(500.0 * i, spot));
    EXPECT_TRUE(ActivityDetector::removeBlinks(toggling).empty());
}

TEST(ActivityKeyboard, TypingLosesItsBandCells) {
    // 10 × 10 grid, band (0.56, 1.0): rows 6 to 9 (row 5 has its centre at 0.55).
    const int columns = 10, rows = 10;
    const ActivityDetector::Band band{0.56, 1.0};
    const std::vector<int> inBand{61, 62, 63, 71};
    const std::vector<int> above{11, 12, 13};
    const std::vector<int> spanning{51, 52, 53, 61, 62};
    const auto make = [&](double t, const std::vector<int>& cells) {
        return Change{t, ActivityDetector::boundingRect(cells, columns, rows), Kind::local, cells};
    };

    // Without intervals: dropped when a change above the band is within 350 ms.
    auto kept =
        ActivityDetector::removeKeyboard({make(0, above), make(200, inBand)}, columns, rows, {}, band);
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0].cells, above);
    kept = ActivityDetector::removeKeyboard({make(0, above), make(400, inBand)}, columns, rows, {}, band);
    EXPECT_EQ(kept.size(), 2u) << "no witness within 350 ms";

    // A change on both sides is its own witness and keeps its three cells outside the band.
    kept = ActivityDetector::removeKeyboard({make(0, spanning)}, columns, rows, {}, band);
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0].cells, (std::vector<int>{51, 52, 53}));
    EXPECT_EQ(kept[0].rect, Rect(0.1, 0.5, 0.3, 0.1));

    // With intervals, only their times count.
    const std::vector<TimeRange> intervals{{1000, 2000}};
    kept = ActivityDetector::removeKeyboard({make(2000, inBand), make(2001, inBand), make(2001, above)},
                                            columns, rows, intervals, band);
    ASSERT_EQ(kept.size(), 2u);
    EXPECT_EQ(kept[0].tMs, 2001);

    // Scrolls and transitions stay whole.
    Change scroll = make(1500, inBand);
    scroll.kind = Kind::scroll;
    EXPECT_EQ(ActivityDetector::removeKeyboard({scroll}, columns, rows, intervals, band).size(), 1u);
}

TEST(ActivityMerge, MergesByKindTimeAndPlace) {
    const Rect place(0.2, 0.2, 0.1, 0.1);
    // One second apart at the same place: one activity to the second change plus the spacing.
    auto merged = ActivityDetector::merge({localChange(1000, place), localChange(2000, place, {5, 6})}, 100);
    ASSERT_EQ(merged.size(), 1u);
    EXPECT_EQ(merged[0].startMs, 900);
    EXPECT_EQ(merged[0].endMs, 2100);
    EXPECT_EQ(merged[0].cells, 6);
    EXPECT_NEAR(merged[0].rect.width, place.width, 1e-12);
    // Two seconds apart: two.
    EXPECT_EQ(ActivityDetector::merge({localChange(1000, place), localChange(3000, place)}, 100).size(), 2u);
    // Far apart in place: two.
    EXPECT_EQ(
        ActivityDetector::merge({localChange(1000, place), localChange(1100, Rect(0.7, 0.7, 0.1, 0.1))}, 100)
            .size(),
        2u);
    // Four distinct cells: dropped; a scroll of as few stays.
    EXPECT_TRUE(ActivityDetector::merge({localChange(1000, place, {1, 2, 3, 4})}, 100).empty());
    EXPECT_EQ(ActivityDetector::merge({Change{1000, place, Kind::scroll, {1, 2, 3}}}, 100).size(), 1u);
    // Early changes start at 0; out-of-order input is sorted first.
    merged = ActivityDetector::merge({localChange(3000, place), localChange(50, place)}, 100);
    ASSERT_EQ(merged.size(), 2u);
    EXPECT_EQ(merged[0].startMs, 0);
    EXPECT_EQ(merged[1].startMs, 2900);
    // Transitions merge within 600 ms only; kinds never mix.
    merged = ActivityDetector::merge(
        {Change{1000, place, Kind::transition, {1, 2, 3}}, Change{1700, place, Kind::transition, {1, 2, 3}},
         Change{1750, place, Kind::scroll, {1, 2, 3}}},
        100);
    EXPECT_EQ(merged.size(), 2u);
    EXPECT_EQ(merged[0].endMs, 1800);
}

TEST(ActivitySpacing, MeanGapWithinBounds) {
    const auto frames = [](int count, double gap) {
        std::vector<LumaFrame> out;
        for (int i = 0; i < count; ++i)
            out.push_back(grid(i * gap, 2, 2));
        return out;
    };
    EXPECT_DOUBLE_EQ(ActivityDetector::frameSpacing(frames(11, 100)), 100);
    EXPECT_NEAR(ActivityDetector::frameSpacing(frames(10, 16.67)), 16.67, 1e-9);
    EXPECT_DOUBLE_EQ(ActivityDetector::frameSpacing(frames(3, 5000)), 200);
    EXPECT_DOUBLE_EQ(ActivityDetector::frameSpacing(frames(3, 5)), 16);
    EXPECT_DOUBLE_EQ(ActivityDetector::frameSpacing(frames(1, 0)), 100);
    EXPECT_TRUE(ActivityDetector::activities(frames(1, 0), std::nullopt, std::nullopt).empty());
}

TEST(ActivityKeyboardBand, OnlyForPhoneShapedPortraits) {
    EXPECT_TRUE(ActivityDetector::keyboardBand(1170, 2532));
    EXPECT_TRUE(ActivityDetector::keyboardBand(1080, 2160));
    EXPECT_FALSE(ActivityDetector::keyboardBand(1242, 2208));
    EXPECT_FALSE(ActivityDetector::keyboardBand(2532, 1170));
    EXPECT_FALSE(ActivityDetector::keyboardBand(0, 0));
}

TEST(ActivityKinds, RawValuesRoundTrip) {
    for (Kind kind : {Kind::local, Kind::scroll, Kind::transition})
        EXPECT_EQ(activityKind(rawValue(kind)), kind);
    EXPECT_FALSE(activityKind("Local"));
}

}  // namespace
}  // namespace clipmoor
