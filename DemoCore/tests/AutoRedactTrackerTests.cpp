/*
 * Feeds hand-written snapshots, each a time with the sensitive texts seen then, to
 * AutoRedactTracker::regions and checks the times and rectangles that come back. The arguments
 * after the snapshots are the optional bounds, the duration and the lead, both in milliseconds.
 * The key of a hit ties sightings of one text together across snapshots, so the tests change the
 * key, the kind or the rectangle to steer what is joined.
 */
#include <gtest/gtest.h>

#include "DemoCore/text/AutoRedactTracker.h"

namespace clipmoor {
namespace {

using AutoRedactTracker::Hit;
using AutoRedactTracker::Snapshot;

Hit hit(Rect rect, std::string key = "k", SensitiveKind kind = SensitiveKind::email) {
    return Hit{kind, rect, std::move(key)};
}

TEST(AutoRedactTracker, NoSightingsGiveNoRegions) {
    EXPECT_TRUE(AutoRedactTracker::regions({}, std::nullopt, 5000, 250).empty());
    EXPECT_TRUE(AutoRedactTracker::regions({{0, {}}, {100, {}}}, std::nullopt, 5000, 250).empty());
}

struct TimingCase {
    const char* name;
    std::vector<Snapshot> snapshots;
    double durationMs;
    double from, to;
};

TEST(AutoRedactTracker, RegionsSpanFromBeforeTheSampleToTheNextOne) {
    const Rect r(10, 10, 20, 10);
    // A region starts at the previous sample or at the lead before its own sample, whichever is
    // earlier, and at 0 without a previous sample. With samples at 1000 and 1100 the lead gives
    // 1100 - 250 = 850.
    const TimingCase cases[] = {
        {"first sample starts at 0, last ends at the duration", {{800, {hit(r)}}}, 5000, 0, 5000},
        // The previous sample (1000) did not show the text, but it may have appeared right after it:
        // the region reaches back to that sample, not only the 250 ms lead (1750).
        {"text first seen in the middle sample",
         {{1000, {}}, {2000, {hit(r)}}, {3000, {}}},
         5000,
         1000,
         3000},
        {"lead longer than the gap", {{1000, {}}, {1100, {hit(r)}}, {1200, {}}}, 5000, 850, 1200},
        {"last sample later than the duration", {{0, {}}, {6000, {hit(r)}}}, 5000, 0, 6000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto regions = AutoRedactTracker::regions(c.snapshots, std::nullopt, c.durationMs, 250);
        ASSERT_EQ(regions.size(), 1u);
        EXPECT_EQ(regions[0].fromMs, c.from);
        EXPECT_EQ(regions[0].toMs, c.to);
    }
}

TEST(AutoRedactTracker, PadsClampsAndRoundsOutward) {
    struct Case {
        const char* name;
        Rect sighting;
        std::optional<Rect> bounds;
        Rect expected;
    };
    // Each side grows by 4, is clamped to the bounds and only then rounded outward. In the first
    // case x runs from -0.8 to 17.7, so from -1 to 18, which is 19 wide. In the last case both
    // edges end at 146.5, and rounding makes that 146 to 147, hence the width of 1.
    const Case cases[] = {
        {"no bounds", Rect(3.2, 10, 10.5, 5), std::nullopt, Rect(-1, 6, 19, 13)},
        {"clamped at the right edge", Rect(98, 10, 10, 5), Rect(0, 0, 100, 100), Rect(94, 6, 6, 13)},
        {"wholly outside", Rect(150, 10, 10, 5), Rect(0, 0, 100, 100), Rect(146, 6, 0, 13)},
        {"outside with a fractional edge", Rect(150.5, 10, 10, 5), Rect(0, 0, 100.5, 100),
         Rect(146, 6, 1, 13)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto regions = AutoRedactTracker::regions({{0, {hit(c.sighting)}}}, c.bounds, 1000, 250);
        ASSERT_EQ(regions.size(), 1u);
        EXPECT_EQ(regions[0].rect, c.expected);
    }
}

TEST(AutoRedactTracker, MovingTextIsCoveredAtBothPositions) {
    auto regions = AutoRedactTracker::regions(
        {{0, {hit(Rect(10, 10, 20, 10), "a@b.c")}}, {500, {hit(Rect(10, 60, 20, 10), "a@b.c")}}},
        std::nullopt, 1000, 250);
    ASSERT_EQ(regions.size(), 2u);
    // Padded, the old place covers y 6 to 24 and the new one 56 to 74; together that is 6 to 74, a
    // height of 68.
    EXPECT_EQ(regions[1].rect, Rect(6, 6, 28, 68)) << "the second region spans the old and the new position";
}

// Rectangles chosen so that, after padding, the second covers 59 % or 60 % of the larger area.
TEST(AutoRedactTracker, MergesAtSixtyPercentOverlapOfTheSameKindOnly) {
    // Padded sizes 100x10 each; the shift leaves an overlap of (100 - shift) x 10.
    auto two = [](double shift, SensitiveKind secondKind) {
        return AutoRedactTracker::regions(
            {{0, {hit(Rect(4, 4, 92, 2), "a")}}, {100, {hit(Rect(4 + shift, 4, 92, 2), "b", secondKind)}}},
            std::nullopt, 1000, 0);
    };
    // A shift of 41 leaves 59 x 10 = 590 of 1000 shared, a shift of 40 leaves 600. The keys
    // differ, so only the overlap can join the two.
    EXPECT_EQ(two(41, SensitiveKind::email).size(), 2u) << "59 % stays apart";
    auto merged = two(40, SensitiveKind::email);
    ASSERT_EQ(merged.size(), 1u) << "60 % merges";
    EXPECT_EQ(merged[0].fromMs, 0);
    EXPECT_EQ(merged[0].toMs, 1000);
    EXPECT_EQ(merged[0].rect, Rect(0, 0, 140, 10));
    EXPECT_EQ(two(0, SensitiveKind::phone).size(), 2u) << "kinds never merge";
}

TEST(AutoRedactTracker, RegionsStartingAfterAnotherEndsStayApart) {
    const Rect r(10, 10, 20, 10);
    // The rectangles are equal, so only time separates the two: the first region ends at the empty
    // sample at 1000, the second reaches back to the one at 2000.
    auto regions = AutoRedactTracker::regions(
        {{0, {hit(r)}}, {1000, {}}, {2000, {}}, {3000, {hit(r, "other")}}}, std::nullopt, 4000, 0);
    ASSERT_EQ(regions.size(), 2u);
    EXPECT_EQ(regions[0].toMs, 1000);
    EXPECT_EQ(regions[1].fromMs, 2000);
}

}  // namespace
}  // namespace clipmoor
