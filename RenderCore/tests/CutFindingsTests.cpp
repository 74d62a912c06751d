// The review of a cut, on plans put together by hand so each rule is seen alone.

#include <gtest/gtest.h>

#include <limits>

#include "PlanTestSupport.h"
#include "RenderCore/RenderPlan.h"

namespace clipmoor {
namespace {

using testing::event;
using testing::identityTimeline;
using testing::takeWithSteps;
using testing::timelineOf;
using Code = CutFinding::Code;
using Kind = TakeEvent::Kind;
using Reason = RateZone::Reason;

// A 1000 x 1000 output filled by a 1000 x 1000 movie, one pixel per point, raw time = output time.
RenderPlan plainPlan(EditTimeline timeline = identityTimeline(10000)) {
    RenderPlan plan;
    plan.output = RenderOutput{1000, 1000, 30, false, SafeArea{}};
    plan.kind = TargetKind::ios;
    plan.timeline = std::move(timeline);
    plan.pointScale = 1;
    plan.sourceSize = Size{1000, 1000};
    plan.layout = RenderLayout{Rect{0, 0, 1000, 1000}, 0, 0, 1};
    return plan;
}

// The step is zero-based here, while messages and the finding's own step count from 1: step 0
// reads "step 1". Pass nullopt for an action outside any step.
TakeEvent tap(double tMs, std::optional<std::int64_t> step, Point point = {500, 500}) {
    TakeEvent e = event(tMs, Kind::tap, step);
    e.point = point;
    return e;
}

// Replaces the events of a 10 s take whose steps start at raw 0, 1000 and 2000, so a test sees
// just the events it passes in.
TakeLog logOf(std::vector<TakeEvent> events) {
    TakeLog log = takeWithSteps({{0}, {1000}, {2000}}, 10000);
    log.events = std::move(events);
    return log;
}

// Reduces findings to their codes, so one comparison checks count, kind and order together.
std::vector<Code> codes(const std::vector<CutFinding>& findings) {
    std::vector<Code> out;
    for (const auto& f : findings)
        out.push_back(f.code);
    return out;
}

TEST(CutFindingsTest, ActionsCutAwayOrRemoved) {
    // Raw 1000 to 5000 plays at normal speed, with 2000 to 3000 removed on purpose. The tap at
    // 2500 falls in the removal and is not reported; 500 lies before the kept stretch, 5000 on its
    // end and 7000 after it.
    RenderPlan plan = plainPlan(timelineOf({{1000, 5000, 1, Reason::action}}, {TimeRange{2000, 3000}}));
    const auto findings =
        plan.cutFindings(logOf({tap(2500, 0), tap(500, 0), tap(5000, 1), tap(7000, std::nullopt)}));
    ASSERT_EQ(findings.size(), 3u);  // the removed tap has none
    EXPECT_EQ(findings[0].code, Code::actionCut);
    EXPECT_EQ(findings[0].outMs, std::nullopt);
    EXPECT_EQ(findings[0].message, "The tap of step 1 at 0.5 s raw is not in the video (trimmed or cut).");
    EXPECT_EQ(
        findings[0].fix,
        "If the video needs it, widen render trim (or a larger length_s) so it keeps raw 500 ms; otherwise "
        "ignore this.");
    // The end is exclusive for the review, although EditTimeline::visibleOutMs still gives an
    // output time for the last raw time.
    EXPECT_EQ(findings[1].rawMs, 5000);  // at the output end: not in the video
    EXPECT_EQ(findings[2].step, std::nullopt);
    EXPECT_EQ(findings[2].message, "The tap at 7.0 s raw is not in the video (trimmed or cut).");
    // A cut action has no output time, so the key is left out rather than written as null or zero.
    EXPECT_FALSE(findings[0].json().get("out_s"));
}

TEST(CutFindingsTest, ACardAboveHalfOpacityHidesTheAction) {
    // The title card is fading out by its end at 2000. At 1800 it is still above half opacity and
    // hides the tap; by 1900 it no longer does, so step 2 is missing from the findings. The last
    // field of each card picks the title or end card wording.
    RenderPlan plan = plainPlan();
    plan.cards = {{TextCard{"T", std::nullopt, std::nullopt}, 0, 2000, true},
                  {TextCard{"E", std::nullopt, std::nullopt}, 8000, 10000, false}};
    const auto findings = plan.cutFindings(logOf({tap(1800, 0), tap(1900, 1), tap(9000, 2)}));
    ASSERT_EQ(codes(findings), (std::vector<Code>{Code::actionUnderCard, Code::actionUnderCard}));
    EXPECT_EQ(findings[0].message, "The tap of step 1 happens while the title card covers the screen.");
    EXPECT_EQ(findings[0].fix, "Shorten title_card duration_ms or start the take earlier (trim).");
    EXPECT_EQ(findings[1].message, "The tap of step 3 happens while the end card covers the screen.");
    EXPECT_EQ(findings[1].fix, "Shorten end_card duration_ms or trim the end after the last action.");
}

TEST(CutFindingsTest, FastStretchesAndSwipes) {
    // Raw 0 to 4000 plays in 2 s, so both events fall inside a 2× stretch.
    RenderPlan plan = plainPlan(timelineOf({{0, 4000, 2, Reason::typing}}));
    TakeEvent typing = event(2000, Kind::type, 0);
    typing.rect = Rect{100, 100, 200, 40};
    TakeEvent swipe = event(3000, Kind::swipe, 1);
    swipe.from = Point{500, 500};
    swipe.to = Point{500, 100};
    const auto findings = plan.cutFindings(logOf({typing, swipe}));
    ASSERT_EQ(codes(findings), (std::vector<Code>{Code::actionSpedUp, Code::actionSpedUp}));
    EXPECT_EQ(findings[0].message, "Typing of step 1 plays at 2.0× speed; viewers cannot follow it.");
    // The suggested window runs from 500 ms before the typing event at raw 2000 to 1000 ms after
    // it.
    EXPECT_EQ(findings[0].fix,
              "Keep raw 1500-3000 ms at 1×: end the render speed segment before it (or drop it).");
    EXPECT_EQ(findings[1].message, "The swipe of step 2 plays at 2.0× speed; viewers cannot follow it.");

    // The same swipe at the same speed gives no finding on a macOS target, so the swipe rule
    // depends on the plan's kind.
    plan.kind = TargetKind::macos;
    EXPECT_EQ(plan.cutFindings(logOf({swipe})).size(), 0u);
}

TEST(CutFindingsTest, AnActionOutsideTheZoomedCamera) {
    RenderPlan plan = plainPlan();
    // Every sample holds the same state, so the result does not depend on which one a lookup
    // picks. At zoom 2 centred on 0.25, the visible part is 0 to 500 on both axes: the tap at
    // (900, 120) is outside and the one at (200, 200) inside.
    plan.camera.samples.assign(1300, CameraState{2, 0.25, 0.25});  // the top-left quarter, for 10.8 s
    plan.camera.durationMs = 10800;
    const auto findings =
        plan.cutFindings(logOf({tap(1000, 0, Point{900, 120}), tap(2000, 1, Point{200, 200})}));
    ASSERT_EQ(findings.size(), 1u);
    EXPECT_EQ(findings[0].code, Code::actionOffScreen);
    EXPECT_EQ(findings[0].message, "The tap of step 1 is outside the frame: the camera is zoomed elsewhere.");
    EXPECT_EQ(
        findings[0].fix,
        "render zooms: center the zoom around raw 1000 ms on [0.90, 0.12] or disable it (enabled: false), or "
        "style.zoom 'subtle'.");
}

// Start and end are output times. A step of -1 marks a free caption that belongs to no step.
CaptionCue findingsCue(double start, double end, std::string text, std::int64_t step) {
    CaptionCue c;
    c.startMs = start;
    c.endMs = end;
    c.text = std::move(text);
    c.step = step;
    return c;
}

// The art stays empty because the overlap check is given just the sprite's frame to work with.
Sprite spriteAt(Rect frame) {
    return Sprite{frame, SpriteArt{}};
}

TEST(CutFindingsTest, ACaptionOverTheActionIsReportedOncePerStep) {
    // Sprites pair with cues by index, so both lists must keep the same order. The first two taps
    // lie 20 and 10 points above the lower caption and share a step, which gives one finding. The
    // third lies 10 points left of the upper caption, and a free caption counts even though the
    // tap belongs to a step.
    RenderPlan plan = plainPlan();
    plan.cues = {findingsCue(900, 5000, "Tap here to start now", 0),
                 findingsCue(900, 5000, "Free words", -1)};
    plan.artwork.captions = {spriteAt(Rect{400, 800, 200, 60}), spriteAt(Rect{400, 100, 200, 60})};
    // A free caption has no step to name in the fix, so the fix identifies it by this raw start
    // time.
    plan.freeCaptionRawStarts = {900};
    // Within the touch radius (20 points) of the first caption, below the middle.
    const auto findings = plan.cutFindings(
        logOf({tap(1000, 0, Point{500, 780}), tap(1500, 0, Point{500, 790}), tap(2000, 1, Point{390, 130})}));
    ASSERT_EQ(codes(findings), (std::vector<Code>{Code::captionCoversAction, Code::captionCoversAction}));
    EXPECT_EQ(findings[0].message,
              "The caption \"Tap here to start now\" covers the tap of step 1 on screen.");
    // The advice moves the caption to the other side: one at y 800 goes to the top, one at y 100
    // to the bottom.
    EXPECT_EQ(findings[0].fix, "render captions [{step: 1, style: {position: \"top\"}}] (or shorten it).");
    EXPECT_EQ(findings[1].fix,
              "render captions [{start_ms: 900, style: {position: \"bottom\"}}] (or shorten it).");
}

TEST(CutFindingsTest, CaptionsTooShortToRead) {
    struct Case {
        std::string text;
        double shownMs;
        bool fires;
    };
    // Each text is tried just on either side of its limit: about 1 s for 12 characters and about 2
    // s for 30. A shortfall of 0.5 or 1 ms is tolerated, so rounding in the time map does not
    // raise a finding.
    for (const Case& c : std::vector<Case>{{"twelve chars", 900, true},
                                           {"twelve chars", 999.5, false},
                                           {std::string(30, 'w'), 1998, true},
                                           {std::string(30, 'w'), 1999, false}}) {
        SCOPED_TRACE(c.text + " " + std::to_string(c.shownMs));
        RenderPlan plan = plainPlan();
        plan.cues = {findingsCue(1000, 1000 + c.shownMs, c.text, 1)};
        const auto findings = plan.cutFindings(logOf({}));
        ASSERT_EQ(findings.size(), c.fires ? 1u : 0u);
        if (c.fires) {
            EXPECT_EQ(findings[0].step, 2);
        }
    }
    RenderPlan plan = plainPlan();
    // The third cue starts at 10000, where the output ends, so it is not reported however short it
    // is.
    plan.cues = {findingsCue(1000, 1900, "twelve chars", 1), findingsCue(1000, 1500, "free", -1),
                 findingsCue(10000, 10500, "late", 2)};
    const auto findings = plan.cutFindings(logOf({}));
    ASSERT_EQ(findings.size(), 2u);
    EXPECT_EQ(findings[0].message,
              "The caption \"twelve chars\" shows for 0.9 s; it needs about 1.0 s to read.");
    EXPECT_EQ(
        findings[0].fix,
        "Fewer words, or keep the step at normal speed longer: a render speed segment {from_ms: 1000, to_ms: "
        "2000, rate: 1}.");
    // Without a step there is no stretch to slow down, so the advice is to change the caption's
    // own end time.
    EXPECT_EQ(findings[1].fix, "Give the free caption a later end_ms, or fewer words.");
    EXPECT_EQ(findings[1].step, std::nullopt);
}

TEST(CutFindingsTest, JsonRoundsAndSaturatesAndFindingsAreOrdered) {
    CutFinding f;
    f.code = Code::captionShort;
    f.outMs = 1234;
    f.rawMs = 1234.5;
    f.step = 3;
    const JSONValue j = f.json();
    // 1234 ms is expected as the next tenth up; rounding to the nearest would give 1.2.
    EXPECT_EQ(j.get("out_s")->numberValue(), 1.3);
    EXPECT_EQ(j.get("raw_ms")->intValue(), 1235);
    EXPECT_EQ(j.get("code")->stringValue(), "caption_short");
    // The finding's step is already counted from 1, so the JSON writes it unchanged.
    EXPECT_EQ(j.get("step")->intValue(), 3);
    // Converting a double beyond the 64-bit range to an integer is undefined in C++, so the value
    // has to be clamped before the cast.
    f.rawMs = 1e308;
    EXPECT_EQ(f.json().get("raw_ms")->intValue(), std::numeric_limits<std::int64_t>::max());
    f.rawMs = -1e308;
    EXPECT_EQ(f.json().get("raw_ms")->intValue(), std::numeric_limits<std::int64_t>::min());

    // Each code must survive the trip to its string and back; an unknown string gives nullopt, not
    // a default.
    for (const Code code : CutFinding::allCodes)
        EXPECT_EQ(CutFinding::fromRawValue(CutFinding::rawValue(code)), code);
    EXPECT_EQ(CutFinding::fromRawValue("nope"), std::nullopt);

    RenderPlan plan = plainPlan(timelineOf({{1000, 5000, 1, Reason::action}}));
    plan.cues = {findingsCue(3000, 3100, "later short", 0)};
    const auto findings = plan.cutFindings(logOf({tap(900, 1), tap(1e308, std::nullopt), tap(800, 2)}));
    // The short caption comes first although it sits at raw 4000, later than two of the cut taps.
    // The cuts, which have no output time, follow in raw order, not in the log's order of 900,
    // 1e308, 800.
    ASSERT_EQ(codes(findings),
              (std::vector<Code>{Code::captionShort, Code::actionCut, Code::actionCut, Code::actionCut}));
    EXPECT_EQ(findings[1].rawMs, 800);
    EXPECT_EQ(findings[2].rawMs, 900);
    // The clamp applies to the raw time printed in the fix as well as to the JSON.
    EXPECT_EQ(findings[3].fix,
              "If the video needs it, widen render trim (or a larger length_s) so it keeps raw "
              "9223372036854775807 ms; "
              "otherwise ignore this.");
}

}  // namespace
}  // namespace clipmoor
