// Smart pacing and the hand edits on top of it: the worked cases zone by zone, the order of the
// length fit, and the refusals.

#include <gtest/gtest.h>

#include "PlanTestSupport.h"
#include "RenderCore/EditTimeline.h"

namespace clipmoor {
namespace {

using testing::documentWithPacing;
using testing::refusal;
using testing::StepSpec;
using testing::takeWithSteps;
using Action = FlowStep::Action;
using Reason = RateZone::Reason;

// Each time becomes one tap step that lasts 200 ms, so a tap at 1000 ends at 1200. The zone bounds
// expected below count from that end: with the default hold of 2500 ms the action zone of this tap
// closes at 3700.
TakeLog tapsAt(const std::vector<double>& times, double durationMs) {
    std::vector<StepSpec> steps;
    for (double t : times)
        steps.push_back({t, Action::tap, t + 200});
    return takeWithSteps(steps, durationMs);
}

// Returns the first match in zone order, or null when no zone has the reason. The pointer refers
// into the zones of `t`, so the timeline must be a named object that outlives it, not a temporary.
const RateZone* zoneWithReason(const EditTimeline& t, Reason reason) {
    for (const RateZone& z : t.zones)
        if (z.reason == reason)
            return &z;
    return nullptr;
}

// The first two taps share a zone because their windows touch: the hold of the first ends at 1000
// + 200 + 2500 = 3700, just where the lead-in of the second begins, 4000 − 300. The second hold
// then ends at 6700 and the third lead-in starts at 11700, which leaves 5000 ms of idle take
// between them.
TEST(PacingTest, ThreeTapsKeepActionsAtNormalSpeedAndSqueezeTheIdleGap) {
    const EditTimeline t =
        EditTimeline::forTake(tapsAt({1000, 4000, 12000}, 15000), documentWithPacing("smart"), std::nullopt);
    const double idleRate = 5000.0 / 650;
    ASSERT_EQ(t.zones.size(), 3u);
    EXPECT_EQ(t.zones[0], (RateZone{0, 6700, 1, Reason::action}));
    EXPECT_EQ(t.zones[1], (RateZone{6700, 11700, idleRate, Reason::idle}));
    EXPECT_EQ(t.zones[2], (RateZone{11700, 14700, 1, Reason::action}));
    EXPECT_EQ(t.cutCount(), 0);
    // 6700 + 3000 at 1x, the gap in 650 ms plus its ramps at both ends.
    EXPECT_GT(t.durationMs(), 6700 + 650 + 3000);
    // The ramps have no exact expected length here, so the total is only bracketed: more than the
    // 10350 ms without ramps, and less than that plus 887.6 ms for each end of the gap.
    EXPECT_LT(t.durationMs(), 6700 + 650 + 3000 + 2 * 887.6);
    // 9200 is the middle of the gap, away from both ramps, so the full idle rate has to be reached
    // there. `rate` takes a time in the output, hence the conversion through `outMs` first.
    EXPECT_NEAR(t.rate(*t.outMs(9200)), idleRate, 1e-9);
    EXPECT_EQ(t.outMs(14700), t.durationMs());
    EXPECT_EQ(t.outMs(14800), std::nullopt);  // the tail is cut
}

TEST(PacingTest, TypingAndWaitRates) {
    struct Case {
        Action action;
        std::string typed;
        std::optional<double> lengthMs;
        Reason reason;
        double rate;
    };
    // The expected rate is raw length over output length, up to the cap of the reason. The two
    // emoji are four code points and sixteen bytes, yet must give the same rate as "ab". The 10000
    // ms wait would need about 12.8x to fit in 780 ms, so it shows the cap.
    for (const Case& c : std::vector<Case>{
             {Action::typeText, "abcdefghij", std::nullopt, Reason::typing, 2.25},  // 1800 / 800
             {Action::typeText, "ab", std::nullopt, Reason::typing, 920.0 / 530},   // 4 characters at least
             {Action::typeText, "👍🏽👍🏽", std::nullopt, Reason::typing,
              920.0 / 530},                                      // characters, not bytes
             {Action::typeText, "ab", 9000, Reason::typing, 3},  // at most 3x
             {Action::waitFor, "", 3900, Reason::wait, 5},       // 3900 / 780
             {Action::waitFor, "", 10000, Reason::wait, 6},      // at most 6x
         }) {
        SCOPED_TRACE(c.typed + " " + std::to_string(c.lengthMs.value_or(0)));
        TakeLog log = takeWithSteps(
            {{2000, c.action, c.lengthMs ? std::optional<double>(2000 + *c.lengthMs) : std::nullopt}}, 30000);
        // Waits have no typed text and get no typing event; for typing steps the text reaches the
        // log only through this event.
        if (!c.typed.empty()) {
            TakeEvent typing = testing::event(2000, TakeEvent::Kind::type, 0);
            typing.text = c.typed;
            log.events.push_back(typing);
        }
        const EditTimeline t = EditTimeline::forTake(log, documentWithPacing("smart"), std::nullopt);
        const RateZone* zone = zoneWithReason(t, c.reason);
        ASSERT_NE(zone, nullptr);
        EXPECT_DOUBLE_EQ(zone->rate, c.rate);
        // Typing and wait zones begin exactly at the step, without the 300 ms lead-in that taps
        // have.
        EXPECT_EQ(zone->rawStartMs, 2000);
    }
}

TEST(PacingTest, PacingOffJoinsCloseStepsAndCutsBetweenFarOnes) {
    const RenderDocument off = documentWithPacing("off");
    // The windows overlap (the first runs to 3700, the second starts at 1700), so they merge into
    // one zone that ends at 3000 + 200 + 2500 = 5700.
    const EditTimeline close = EditTimeline::forTake(tapsAt({1000, 2000, 3000}, 10000), off, std::nullopt);
    EXPECT_EQ(close.zones, (std::vector<RateZone>{{0, 5700, 1, Reason::action}}));
    const EditTimeline far = EditTimeline::forTake(tapsAt({1000, 11000, 21000}, 30000), off, std::nullopt);
    EXPECT_EQ(far.zones, (std::vector<RateZone>{{0, 3700, 1, Reason::action},
                                                {10700, 13700, 1, Reason::action},
                                                {20700, 23700, 1, Reason::action}}));
    // Only the gaps between zones count as cuts; the dropped tail after 23700 does not.
    EXPECT_EQ(far.cutCount(), 2);
    // A document without a pacing text is paced off.
    RenderDocument absent = off;
    absent.pacing.reset();
    EXPECT_EQ(EditTimeline::forTake(tapsAt({1000, 11000, 21000}, 30000), absent, std::nullopt), far);
}

TEST(PacingTest, ATitleCardStretchesTheFirstMomentWhenTheTakeStartsRightBeforeItsFirstStep) {
    RenderDocument document = documentWithPacing("smart");
    document.titleCard = TextCard{"Hello", std::nullopt, 3000};
    const EditTimeline t = EditTimeline::forTake(tapsAt({500, 6000}, 9000), document, std::nullopt);
    ASSERT_FALSE(t.zones.empty());
    // The first 60 ms of the take are stretched to 2960 ms. The 440 ms from there to the tap play
    // at normal speed, which gives the 3400 checked next.
    EXPECT_EQ(t.zones[0], (RateZone{0, 60, 60.0 / 2960, Reason::intro}));
    EXPECT_DOUBLE_EQ(*t.outMs(500), 3400);  // the first step lands intro + 400 into the video
}

TEST(PacingTest, SpeedSegmentsSlowDownAnythingButOnlySpeedUpWhatIsKept) {
    const TakeLog log = tapsAt({1000, 12000}, 15000);  // idle gap 3700-11700 at 8x
    auto withSpeed = [](std::string pacing, SpeedSegment segment) {
        RenderDocument d = documentWithPacing(pacing);
        d.speed = std::vector<SpeedSegment>{segment};
        return d;
    };
    const EditTimeline base = EditTimeline::forTake(log, documentWithPacing("smart"), std::nullopt);
    // Squeezing the 8000 ms gap into 650 ms would need about 12.3x, so the idle rate stops at 8.
    ASSERT_EQ(zoneWithReason(base, Reason::idle)->rate, 8);

    // A 4x segment inside an 8x gap would slow it down if applied as a plain override; the zones
    // must stay as they were.
    const EditTimeline overIdle =
        EditTimeline::forTake(log, withSpeed("smart", {4000, 5000, 4}), std::nullopt);
    EXPECT_EQ(overIdle.zones, base.zones);
    const EditTimeline overAction =
        EditTimeline::forTake(log, withSpeed("smart", {1000, 2000, 4}), std::nullopt);
    EXPECT_EQ(overAction.zones[1], (RateZone{1000, 2000, 4, Reason::manual}));

    const TakeLog far = tapsAt({1000, 11000}, 15000);  // pacing off cuts 3700-10700
    // The segment lies wholly inside the cut, so slowing it down also brings that second of the
    // take back as a zone of its own.
    const EditTimeline slow = EditTimeline::forTake(far, withSpeed("off", {5000, 6000, 0.5}), std::nullopt);
    EXPECT_EQ(slow.zones[1], (RateZone{5000, 6000, 0.5, Reason::manual}));
    EXPECT_DOUBLE_EQ(*slow.outMs(6000) - *slow.outMs(5000), 2000);
}

TEST(PacingTest, SlowMotionStepsPlayAtHalfSpeedAroundTheBeat) {
    RenderDocument document = documentWithPacing("smart");
    document.slowMoSteps = std::vector<std::int64_t>{0};
    const EditTimeline t = EditTimeline::forTake(tapsAt({1000, 12000}, 15000), document, std::nullopt);
    const RateZone* slow = zoneWithReason(t, Reason::slowMo);
    ASSERT_NE(slow, nullptr);
    // The tap ends at 1200, and 1200 + 900 = 2100: the slow part stops there although the normal
    // hold would run to 3700.
    EXPECT_EQ(*slow, (RateZone{850, 2100, 0.5, Reason::slowMo}));  // 150 before, hold at most 900 after
}

TEST(PacingTest, RemovalsLeavingLessThanASecondAreRefusedButAnEmptyTrimIsNot) {
    RenderDocument document = documentWithPacing("smart");
    document.remove = std::vector<RemoveRange>{RemoveRange::wholeStep(0), RemoveRange::wholeStep(1)};
    EXPECT_EQ(refusal([&] {
                  EditTimeline::forTake(tapsAt({1000, 5000}, 9000), document, std::nullopt);
              }),
              "remove (with trim) leaves less than 1 s of the take: remove fewer steps or ranges.");

    // The trim ends before it starts, so nothing is kept. That yields an empty timeline of zero
    // length rather than the refusal above.
    RenderDocument trimmed = documentWithPacing("smart");
    trimmed.trim = TimeRange{5000, 4000};
    const EditTimeline empty = EditTimeline::forTake(tapsAt({1000, 5000}, 9000), trimmed, std::nullopt);
    EXPECT_TRUE(empty.segments.empty());
    EXPECT_EQ(empty.durationMs(), 0);
}

TEST(PacingTest, RemovalComesLastWhateverTheSpeed) {
    RenderDocument document = documentWithPacing("smart");
    // The speed segment covers the removed range too, so a removal applied before it could be
    // undone by the slowdown.
    document.speed = std::vector<SpeedSegment>{{0, 15000, 0.5}};
    document.remove = std::vector<RemoveRange>{RemoveRange::range(2000, 3000)};
    const EditTimeline t = EditTimeline::forTake(tapsAt({1000, 12000}, 15000), document, std::nullopt);
    EXPECT_EQ(t.visibleOutMs(2500), std::nullopt);
    // The end of a removed range is exclusive: 3000 itself is visible again.
    EXPECT_TRUE(t.visibleOutMs(3000).has_value());
}

TEST(PacingTest, BadPacingAndSpeedAreRefusedInOrder) {
    RenderDocument unknown = documentWithPacing("Smart");
    // The rate of 99 is invalid as well, so this document has two faults and the pacing message
    // must come first. The capital S matters, since names are matched by exact case.
    unknown.speed = std::vector<SpeedSegment>{{0, 10, 99}};
    const TakeLog log = tapsAt({1000}, 5000);
    EXPECT_EQ(refusal([&] { EditTimeline::forTake(log, unknown, std::nullopt); }),
              "Unknown pacing \"Smart\"; use smart or off.");
    struct Case {
        SpeedSegment segment;
        std::string hint;
    };
    for (const Case& c : std::vector<Case>{
             {{100, 900, 9}, "Speed segment 100-900 ms ×9: rate must be 0.25-8 and to_ms after from_ms."},
             {{100, 900, 0.2}, "Speed segment 100-900 ms ×0.2: rate must be 0.25-8 and to_ms after from_ms."},
             {{900, 900, 2}, "Speed segment 900-900 ms ×2: rate must be 0.25-8 and to_ms after from_ms."},
         }) {
        RenderDocument d = documentWithPacing("smart");
        // A valid segment goes first, so the message has to name the offending one and not simply
        // the first in the list.
        d.speed = std::vector<SpeedSegment>{{0, 10, 2}, c.segment};
        EXPECT_EQ(refusal([&] { EditTimeline::forTake(log, d, std::nullopt); }), c.hint);
    }
}

// Twelve taps 5 s apart make a cut of about 40 s at the default hold.
TEST(PacingTest, ALengthFitSqueezesIdleFirstThenHolds) {
    std::vector<double> times;
    for (int i = 0; i < 12; ++i)
        times.push_back(1000 + 5000.0 * i);
    const TakeLog log = tapsAt(times, 62000);
    const RenderDocument smart = documentWithPacing("smart");
    const EditTimeline base = EditTimeline::forTake(log, smart, std::nullopt);
    // The base has to be well above 30 s, or the fit below would have little or nothing to
    // shorten.
    ASSERT_GT(base.durationMs(), 38000);

    // `LengthRange` is in seconds, while `durationMs` is in milliseconds.
    const EditTimeline fit = EditTimeline::forTake(log, smart, LengthRange{15, 30});
    EXPECT_LE(fit.durationMs(), 30000);
    EXPECT_GE(fit.durationMs(), 15000);
    EXPECT_EQ(fit.pacing.idleOutMs, 200);  // idle squeezing bottomed out before holds were shortened
    EXPECT_LT(fit.holdMs, 2500);
    EXPECT_GT(fit.holdMs, 1200);

    // In range already: the base is the result.
    const double seconds = base.durationMs() / 1000;
    EXPECT_EQ(EditTimeline::forTake(log, smart, LengthRange{seconds - 1, seconds + 1}), base);

    // Too short: holds grow first.
    const EditTimeline longer = EditTimeline::forTake(log, smart, LengthRange{50, 60});
    EXPECT_GT(longer.holdMs, 2500);
    EXPECT_GT(longer.durationMs(), base.durationMs());

    // Pacing off searches the hold alone.
    const EditTimeline off = EditTimeline::forTake(log, documentWithPacing("off"), LengthRange{15, 30});
    EXPECT_EQ(off.pacing.idleOutMs, 650);
    EXPECT_LT(off.holdMs, 2500);
}

}  // namespace
}  // namespace clipmoor
