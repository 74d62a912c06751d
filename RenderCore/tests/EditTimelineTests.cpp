// The time map's mechanism: lookups in both directions, ramps, zone operations and removed ranges.

#include <gtest/gtest.h>

#include <cmath>

#include "PlanTestSupport.h"
#include "RenderCore/EditTimeline.h"

namespace clipmoor {
namespace {

using testing::refusal;
using testing::takeWithSteps;
using Reason = RateZone::Reason;

// Builds a timeline straight from zones. The removed ranges are stored but do not shape the
// segments, so the caller must leave the matching gap in the zones.
EditTimeline fromZones(std::vector<RateZone> zones, std::vector<TimeRange> removed = {}) {
    EditTimeline t;
    // Must come before the move below, which empties the argument.
    t.segments = EditTimeline::segmentsFor(zones);
    t.zones = std::move(zones);
    t.pacing.remove = std::move(removed);
    return t;
}

// Output time must run on without gaps, compared exactly, while raw time may jump ahead at a cut
// but not go back. A failed ASSERT leaves this helper alone; the calling test continues.
void expectContinuous(const EditTimeline& t) {
    ASSERT_FALSE(t.segments.empty());
    EXPECT_EQ(t.segments.front().outStartMs, 0);
    for (std::size_t i = 1; i < t.segments.size(); ++i) {
        EXPECT_EQ(t.segments[i].outStartMs, t.segments[i - 1].outEndMs) << i;
        EXPECT_GE(t.segments[i].rawStartMs, t.segments[i - 1].rawEndMs) << i;
    }
}

// With no segments, raw times have no output time, while rawMs returns its input and rate returns
// 1. Cuts are counted from the zones, so the gap from 100 to 500 still counts as one.
TEST(EditTimelineTest, WithoutSegmentsEveryLookupFallsBackAndCutsStillCount) {
    EditTimeline t;
    t.zones = {{0, 100, 1, Reason::action}, {500, 900, 1, Reason::action}};
    EXPECT_EQ(t.durationMs(), 0);
    EXPECT_EQ(t.outMs(10), std::nullopt);
    EXPECT_EQ(t.visibleOutMs(10), std::nullopt);
    EXPECT_EQ(t.rawMs(777), 777);
    EXPECT_EQ(t.rate(5), 1);
    EXPECT_EQ(t.cutCount(), 1);
    EXPECT_TRUE(t.removalCutsOutMs().empty());
}

// [0, 1000] at 1x, a cut, [2000, 3000] at 2x; the raw range [1000, 2000) is removed.
TEST(EditTimelineTest, LookupsAcrossACutAndARemoval) {
    // The second zone's 1000 raw ms take 500 ms at 2×, so it fills output 1000 to 1500.
    const EditTimeline t =
        fromZones({{0, 1000, 1, Reason::action}, {2000, 3000, 2, Reason::idle}}, {TimeRange{1000, 2000}});
    expectContinuous(t);
    ASSERT_EQ(t.segments.size(), 2u);  // no ramp across a cut
    EXPECT_EQ(t.durationMs(), 1500);

    struct Case {
        double raw;
        std::optional<double> out;
        std::optional<double> visible;
    };
    // outMs snaps forward: a time before the start gives 0, and one inside the cut gives the
    // output start of the next segment. visibleOutMs refuses both, since that moment is not shown.
    // Raw 2500 is 500 ms into the 2× zone, so 1000 + 500 ÷ 2 = 1250. The last raw time still maps;
    // anything past it, or NaN, does not.
    for (const Case& c : std::vector<Case>{{-5, 0, std::nullopt},
                                           {500, 500, 500},
                                           {1500, 1000, std::nullopt},  // in the cut and removed
                                           {2000, 1000, 1000},
                                           {2500, 1250, 1250},
                                           {3000, 1500, 1500},
                                           {3001, std::nullopt, std::nullopt},
                                           {NAN, std::nullopt, std::nullopt}}) {
        SCOPED_TRACE(c.raw);
        EXPECT_EQ(t.outMs(c.raw), c.out);
        EXPECT_EQ(t.visibleOutMs(c.raw), c.visible);
    }
    // An output time on a segment's end belongs to the next segment; the end gives the last raw time.
    EXPECT_EQ(t.rawMs(1000), 2000);
    // The way back multiplies by the rate: 2000 + 250 × 2 = 2500.
    EXPECT_EQ(t.rawMs(1250), 2500);
    EXPECT_EQ(t.rawMs(1500), 3000);
    EXPECT_EQ(t.rawMs(99999), 3000);
    EXPECT_EQ(t.rate(999), 1);
    EXPECT_EQ(t.rate(1000), 2);
    // No segment starts at the end of the output, so the rate falls back to 1 there, whereas rawMs
    // holds the last raw time.
    EXPECT_EQ(t.rate(1500), 1);
    EXPECT_EQ(t.cutCount(), 1);
    // The removed second has no output length; it collapses to the single point where the two
    // segments meet.
    EXPECT_EQ(t.removalCutsOutMs(), std::vector<double>{1000});
}

TEST(EditTimelineTest, AFasterZoneEasesUpOverAtMostSixHundredFortyRawMs) {
    const EditTimeline t = fromZones({{0, 1000, 1, Reason::action}, {1000, 5000, 4, Reason::idle}});
    expectContinuous(t);
    // Ramp pieces cover [1000, 1640]; then the 4x middle.
    std::vector<EditTimeline::Segment> ramp;
    // The tolerance keeps the last ramp piece in the list if its computed end lands a hair above
    // 1640.
    for (const auto& s : t.segments)
        if (s.rawStartMs >= 1000 && s.rawEndMs <= 1640 + 1e-9)
            ramp.push_back(s);
    // Also guards the front and back calls below against an empty list.
    ASSERT_GE(ramp.size(), 4u);
    EXPECT_EQ(ramp.front().rawStartMs, 1000);
    EXPECT_EQ(ramp.back().rawEndMs, 1640);
    double previous = 1;
    for (const auto& s : ramp) {
        // Raw length over output length is a piece's playing speed. Each must be faster than the
        // one before, starting above 1 and staying below 4, so the speed climbs in steps without
        // reaching the full rate early.
        const double rate = (s.rawEndMs - s.rawStartMs) / (s.outEndMs - s.outStartMs);
        EXPECT_GT(rate, previous);
        EXPECT_LT(rate, 4);
        previous = rate;
    }
    EXPECT_DOUBLE_EQ(t.rate(t.durationMs() - 1), 4);
    // A slower zone never ramps, so the 1x zone is one segment.
    EXPECT_EQ(t.segments.front().rawEndMs, 1000);
}

TEST(EditTimelineTest, NoRampBelowTheRatioOrBesideTheIntro) {
    // As many segments as zones means no ramp was added. A step from 1 to 1.01 is too small to
    // need one.
    EXPECT_EQ(fromZones({{0, 1000, 1, Reason::action}, {1000, 2000, 1.01, Reason::idle}}).segments.size(),
              2u);
    // From 0.02 to 1 is a fiftyfold jump that would otherwise ramp; the intro zone suppresses it.
    EXPECT_EQ(fromZones({{0, 60, 0.02, Reason::intro}, {60, 2000, 1, Reason::action}}).segments.size(), 2u);
}

TEST(EditTimelineTest, ZoneOperations) {
    const std::vector<RateZone> idle{{0, 1000, 3, Reason::idle}};
    // A speed-up acts as a minimum rate: the 3× zone keeps its rate and reason, while the 0.5×
    // zone below is raised to 1 and takes the new reason.
    EXPECT_EQ(EditTimeline::speedUpZones(idle, Reason::manual, 0, 1000, 1), idle);
    const std::vector<RateZone> slow{{0, 1000, 0.5, Reason::slowMo}};
    EXPECT_EQ(EditTimeline::speedUpZones(slow, Reason::manual, 0, 1000, 1),
              (std::vector<RateZone>{{0, 1000, 1, Reason::manual}}));
    // A speed-up splits the zone it touches and never adds raw time.
    EXPECT_EQ(EditTimeline::speedUpZones({{0, 1000, 1, Reason::action}}, Reason::manual, 400, 2000, 4),
              (std::vector<RateZone>{{0, 400, 1, Reason::action}, {400, 1000, 4, Reason::manual}}));
    // An override brings back a stretch that was cut.
    EXPECT_EQ(EditTimeline::overrideZones({{0, 1000, 1, Reason::action}, {3000, 4000, 1, Reason::action}},
                                          Reason::manual, 1000, 3000, 0.5),
              (std::vector<RateZone>{{0, 1000, 1, Reason::action},
                                     {1000, 3000, 0.5, Reason::manual},
                                     {3000, 4000, 1, Reason::action}}));
    // The 0.2 ms left between the two ranges is too short to keep, so it does not survive as a
    // zone.
    EXPECT_EQ(EditTimeline::cutRanges({{0, 1000, 1, Reason::action}}, {{200, 300}, {300.2, 700}}),
              (std::vector<RateZone>{{0, 200, 1, Reason::action}, {700, 1000, 1, Reason::action}}));
    // A gap of 0.4 ms is closed when both sides share rate and reason; the 2× zone touches its
    // neighbour but stays separate.
    EXPECT_EQ(EditTimeline::mergeZones(
                  {{0, 10, 1, Reason::action}, {10.4, 20, 1, Reason::action}, {20, 30, 2, Reason::idle}}),
              (std::vector<RateZone>{{0, 20, 1, Reason::action}, {20, 30, 2, Reason::idle}}));
    EXPECT_EQ(
        EditTimeline::clipZones({{0, 1000, 1, Reason::action}, {1000, 1000.4, 1, Reason::action}}, 100, 900),
        (std::vector<RateZone>{{100, 900, 1, Reason::action}}));
}

TEST(EditTimelineTest, RemovedRangesOfStepsAndTimes) {
    // A step's range begins 300 ms before its start and ends 300 ms before the next one's: step
    // index 1 covers 4000 - 300 to 9000 - 300. The last step runs to the end of the take, and
    // explicit ranges are cut off there too. Results come out sorted, whatever the order of the
    // entries.
    const TakeLog log = takeWithSteps({{1000}, {4000}, {9000}}, 12000);
    using R = RemoveRange;
    struct Case {
        std::vector<RemoveRange> remove;
        std::vector<TimeRange> expected;
    };
    for (const Case& c : std::vector<Case>{
             {{R::wholeStep(0)}, {{0, 3700}}},  // the first step starts at 0, not its lead-in
             {{R::wholeStep(1)}, {{3700, 8700}}},
             {{R::wholeStep(2)}, {{8700, 12000}}},
             {{R::range(0, 1000), R::range(1000, 2000)}, {{0, 2000}}},  // touching ranges join
             {{R::range(5000, 6000), R::range(500, 800)}, {{500, 800}, {5000, 6000}}},
             {{R::range(11000, 99999)}, {{11000, 12000}}},
             {{R::range(13000, 14000)}, {}},  // starts after the end: empty, dropped
         }) {
        EXPECT_EQ(EditTimeline::removedRanges(c.remove, log), c.expected);
    }
    EXPECT_TRUE(EditTimeline::removedRanges(std::nullopt, log).empty());
}

// The bracketed number is the entry's zero-based position in the list, while the step in the
// message counts from 1. In the first case both entries are bad and the first one is reported. The
// last entry fills just one of its three fields, which is not enough to name a range.
TEST(EditTimelineTest, BadRemoveEntriesAreRefusedAtTheFirstOne) {
    const TakeLog log = takeWithSteps({{1000}, {4000}, {9000}}, 12000);
    using R = RemoveRange;
    struct Case {
        std::vector<RemoveRange> remove;
        std::string hint;
    };
    for (const Case& c : std::vector<Case>{
             {{R::wholeStep(3), R::range(1000, 500)}, "remove[0].step 4: the take has steps 1-3."},
             {{R::wholeStep(0), R::range(500, 400)},
              "remove[1] 500-400 ms: from_ms must be 0 or more and to_ms after it."},
             {{R::range(-1, 400)}, "remove[0] -1-400 ms: from_ms must be 0 or more and to_ms after it."},
             {{R{1.0, std::nullopt, std::nullopt}},
              "remove[0] needs `step` (a step number) or both `from_ms` and `to_ms` (raw take times)."},
         }) {
        EXPECT_EQ(refusal([&] { EditTimeline::removedRanges(c.remove, log); }), c.hint);
    }
}

}  // namespace
}  // namespace clipmoor
