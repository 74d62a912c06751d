// The plan's assembly: the order of its steps and refusals, the point scale, transitions, marks and
// the refusals of absurd inputs made before anything is sized by them.

#include <gtest/gtest.h>

#include <chrono>

#include "FakeTextSetter.h"
#include "PlanTestSupport.h"
#include "RenderCore/RenderPlan.h"

namespace clipmoor {
namespace {

using testing::documentWithPacing;
using testing::event;
using testing::refusal;
using testing::StepSpec;
using testing::takeWithSteps;
using Action = FlowStep::Action;
using Kind = TakeEvent::Kind;

const testing::FakeTextSetter text;
// At 3 pixels per point this is a screen of 393 × 852 points, the unit that tap points and
// redaction rectangles below are given in.
const Size phone{1179, 2556};

RenderOutput landscape(bool decorated) {
    return RenderOutput{1280, 720, 30, decorated, SafeArea{}};
}

// The default output is undecorated, so a test that is about backgrounds, frames or their refusals
// has to pass landscape(true).
RenderPlan planOf(const TakeLog& log, const RenderDocument& document, RenderOutput output = landscape(false),
                  Size videoSize = phone) {
    return RenderPlan::make(log, document, output, std::nullopt, videoSize, {}, {}, text);
}

// A take of 8 s with two tapped steps at 1000 and 4000 ms. The loop adds the matching tap event
// for each step, tied to it by the step's index and placed at the same point.
TakeLog tappedTake(TargetKind kind = TargetKind::ios) {
    TakeLog log =
        takeWithSteps({{1000, Action::tap, 1200, "Open"}, {4000, Action::tap, 4200, "Save"}}, 8000, kind);
    for (const auto step : {0, 1}) {
        TakeEvent tap = event(log.steps[step].tMs, Kind::tap, step);
        tap.point = Point{100, 200};
        log.events.push_back(tap);
    }
    return log;
}

TEST(RenderPlanTest, FrameCountRoundsDown) {
    const RenderPlan plan = planOf(takeWithSteps({}, 1999), documentWithPacing("off"));
    EXPECT_EQ(plan.durationMs(), 1999);
    // 1999 ms at 30 fps is 59.97 frames; the unfinished last one is dropped.
    EXPECT_EQ(plan.frameCount(), 59);
    const RenderPlan empty = [] {
        RenderDocument d = documentWithPacing("off");
        // A trim that ends before it starts leaves an empty plan with 0 frames, neither an error
        // nor a negative length.
        d.trim = TimeRange{500, 100};
        return planOf(takeWithSteps({}, 1999), d);
    }();
    EXPECT_EQ(empty.durationMs(), 0);
    EXPECT_EQ(empty.frameCount(), 0);
}

TEST(RenderPlanTest, PointScaleFromTheDisplayOrTheTarget) {
    struct Case {
        TargetKind kind;
        std::optional<std::string> device;
        std::optional<Size> windowSize;
        std::optional<TakeDisplay> display;
        double scale;
    };
    // Without a display the scale comes from the target: 2 for the iPad, 3 for the iPhone, and for
    // a Mac window the video width over the window width, 1179 / 589.5 = 2. A display brings its
    // own scale, here 2.5.
    for (const Case& c : std::vector<Case>{
             {TargetKind::ios, "iPad Pro 13-inch", std::nullopt, std::nullopt, 2},
             {TargetKind::ios, "iPhone 16", std::nullopt, std::nullopt, 3},
             {TargetKind::macos, std::nullopt, Size{589.5, 400}, std::nullopt, 2},
             {TargetKind::ios, std::nullopt, std::nullopt, TakeDisplay{2.5, Size{0, 852}, std::nullopt}, 2.5},
         }) {
        TakeLog log = takeWithSteps({}, 3000, c.kind);
        log.target.device = c.device;
        log.target.windowSize = c.windowSize;
        log.display = c.display;
        EXPECT_DOUBLE_EQ(planOf(log, documentWithPacing("off")).pointScale, c.scale);
    }
}

TEST(RenderPlanTest, RefusalsComeInTheOrderOfTheSteps) {
    const TakeLog log = tappedTake();
    RenderDocument document = documentWithPacing("smart");
    // Zoom and background are both wrong, and the message tells which is checked first. Names must
    // match exactly, so a capital letter is enough to be refused.
    document.style.zoom = "Default";
    document.style.background = "Aurora";
    EXPECT_EQ(refusal([&] { planOf(log, document, landscape(true)); }),
              "Unknown zoom preset \"Default\"; use subtle, default, punchy, off.");
    // With the zoom put right, the background that was wrong all along is now reported.
    document.style.zoom = "off";
    EXPECT_EQ(refusal([&] { planOf(log, document, landscape(true)); }),
              "Unknown background \"Aurora\"; use one of aurora, sunset, ocean, mint, midnight, graphite, "
              "paper, blur.");
    // Undecorated outputs never look at the background or frame.
    const RenderPlan plain = planOf(log, document);
    EXPECT_EQ(plain.background, std::nullopt);
    EXPECT_EQ(plain.frame, std::nullopt);
    EXPECT_TRUE(plain.zooms.empty());  // "off" plans no zooms
    document.style.background = "aurora";
    document.style.frame = "deviceLight";
    EXPECT_EQ(refusal([&] { planOf(log, document, landscape(true)); }),
              "Unknown frame \"deviceLight\"; use auto, device, device_light, window, none.");
    // The pacing comes before everything.
    document.pacing = "fast";
    EXPECT_EQ(refusal([&] { planOf(log, document, landscape(true)); }),
              "Unknown pacing \"fast\"; use smart or off.");
}

TEST(RenderPlanTest, MarksFollowTheStyleAndThePlatform) {
    RenderDocument document = documentWithPacing("smart");
    TakeLog mac = tappedTake(TargetKind::macos);
    // 589.5 × 1278 points against the 1179 × 2556 video give a scale of 2.
    mac.target.windowSize = Size{589.5, 1278};
    mac.pointer = std::vector<PointerSample>{{900, Point{100, 100}}, {1100, Point{110, 120}}};
    const RenderPlan drawn = planOf(mac, document);
    EXPECT_EQ(drawn.cursor.size(), 2u);
    ASSERT_EQ(drawn.pointerPath.size(), 2u);
    // A sample at 100 points lies at 100 × 2 = 200 pixels and is stored as a fraction of the
    // video's width.
    EXPECT_DOUBLE_EQ(drawn.pointerPath[0].point.x, 200.0 / 1179);
    EXPECT_EQ(drawn.pointerPath[0].tMs, 900);
    EXPECT_TRUE(drawn.artwork.cursor.has_value());
    EXPECT_TRUE(drawn.touches.size() == 2u);

    // The cursor setting removes both the cursor and its path; touches have a setting of their
    // own.
    document.style.cursor = false;
    document.style.touches = false;
    const RenderPlan hidden = planOf(mac, document);
    EXPECT_TRUE(hidden.cursor.empty());
    EXPECT_TRUE(hidden.pointerPath.empty());
    EXPECT_TRUE(hidden.touches.empty());

    TakeLog ios = tappedTake();
    // The phone take is given pointer samples too, so their absence from its plan comes from the
    // platform and not from missing data.
    ios.pointer = mac.pointer;
    const RenderPlan phonePlan = planOf(ios, documentWithPacing("smart"));
    EXPECT_TRUE(phonePlan.cursor.empty());
    EXPECT_TRUE(phonePlan.pointerPath.empty());
    EXPECT_FALSE(phonePlan.artwork.cursor.has_value());
}

TEST(RenderPlanTest, TransitionsAreKeptOutputTimesWithoutDuplicates) {
    TakeLog log = takeWithSteps({{1000, Action::tap}, {3000, Action::swipe}, {5000, Action::tap}}, 9000);
    // A swipe normally counts as a transition; the zoom on this step takes that away, also from
    // the swipe event tied to it. The next step is a tap and counts because of its note.
    log.steps[1].zoom = ZoomChoice::on;
    log.steps[2].note = "imported: transition";
    // Two events share 1500 ms and must give a single entry. The swipe at 3500 ms belongs to no
    // step and counts.
    log.events = {event(1500, Kind::screenChange), event(1500, Kind::scroll),
                  event(2500, Kind::screenChange),  // removed
                  event(3000, Kind::swipe, 1),      // a zoomed swipe is no transition
                  event(3500, Kind::swipe)};
    RenderDocument document = documentWithPacing("off");
    document.remove = std::vector<RemoveRange>{RemoveRange::range(2000, 2800)};
    const RenderPlan plan = planOf(log, document);
    // The list is in output time. With raw 2000 to 2800 ms removed, raw 2800 lands on 2000, raw
    // 3500 on 2700 and raw 5000 on 4200.
    const EditTimeline& t = plan.timeline;
    EXPECT_EQ(plan.transitions,
              (std::vector<double>{*t.outMs(1500), *t.outMs(2800), *t.outMs(3500), *t.outMs(5000)}));
}

TEST(RenderPlanTest, ActiveCuesIncludeTheStartAndExcludeTheEnd) {
    const RenderPlan plan = planOf(tappedTake(), documentWithPacing("off"));
    ASSERT_FALSE(plan.cues.empty());
    const CaptionCue& first = plan.cues[0];
    // A cue is active from its start up to, but not including, its end, so two cues that meet at
    // one time do not both show there.
    EXPECT_EQ(plan.activeCues(first.startMs), std::vector<std::size_t>{0});
    for (std::size_t i : plan.activeCues(first.endMs))
        EXPECT_NE(i, 0u);
    // One caption picture per cue, so an index from activeCues also fits the pictures.
    EXPECT_EQ(plan.artwork.captions.size(), plan.cues.size());
}

TEST(RenderPlanTest, RedactionsWithoutAStyleBlurAtRawTimes) {
    RenderDocument document = documentWithPacing("smart");
    // The region is 393 points wide, which at 3 pixels per point is the full 1179 of the video,
    // hence a width of 1. The missing style becomes blur, and the times stay raw even though smart
    // pacing may shift the output.
    document.redact = std::vector<RedactRegion>{{Rect{0, 0, 393, 100}, 2000, 3000, std::nullopt}};
    const RenderPlan plan = planOf(tappedTake(), document);
    ASSERT_EQ(plan.redactions.size(), 1u);
    EXPECT_EQ(plan.redactions[0].style, RedactRegion::Style::blur);
    EXPECT_EQ(plan.redactions[0].fromMs, 2000);
    EXPECT_DOUBLE_EQ(plan.redactions[0].rect.width, 1179.0 / 1179);
}

TEST(RenderPlanTest, ARedactionIsHiddenFromOneFrameBeforeItsWindowToOneFrameAfter) {
    RenderDocument document = documentWithPacing("off");
    // A missing start reaches back to the beginning and a missing end runs to the end of the take.
    // The windows lie far enough apart that one frame of margin on each does not make them meet.
    document.redact = std::vector<RedactRegion>{{Rect{0, 0, 10, 10}, std::nullopt, 5000, std::nullopt},
                                                {Rect{0, 0, 10, 10}, 6000, std::nullopt, std::nullopt}};
    const RenderPlan plan = planOf(takeWithSteps({}, 9000), document);  // raw time is output time, 30 fps
    const double frame = 1000.0 / 30;
    // The margin is 33.3 ms: the first region still hides at 5033.3 and no longer at 5034.3, the
    // second already hides at 5966.7 but not 1 ms earlier.
    EXPECT_EQ(plan.activeRedactions(5000 + frame),
              std::vector<std::size_t>{0});  // the frame before shows 5000
    EXPECT_TRUE(plan.activeRedactions(5000 + frame + 1).empty());
    EXPECT_EQ(plan.activeRedactions(6000 - frame), std::vector<std::size_t>{1});
    EXPECT_TRUE(plan.activeRedactions(6000 - frame - 1).empty());
}

// Absurd inputs are refused before the camera track, captions or frames are sized by them.
TEST(RenderPlanTest, AbsurdSizesAndDurationsAreRefusedFast) {
    // The clock covers the three refusals for length. Work sized by a take of 1e15 ms would take
    // far longer than the 2 s allowed below.
    const auto started = std::chrono::steady_clock::now();
    const RenderDocument smart = documentWithPacing("smart");
    EXPECT_EQ(refusal([&] { planOf(takeWithSteps({{1000}}, 1e15), smart); }),
              "duration_ms 1e+15: a take can be planned when it lasts 0 to 14400000 ms (4 hours).");
    EXPECT_EQ(refusal([&] { planOf(takeWithSteps({{1000}}, -1), smart); }),
              "duration_ms -1: a take can be planned when it lasts 0 to 14400000 ms (4 hours).");

    RenderDocument slow = documentWithPacing("off");
    // The take itself has the longest length allowed, but at a quarter of the speed its 14,400 s
    // become 57,600 s, so the cut needs a limit of its own.
    slow.speed = std::vector<SpeedSegment>{{0, 4 * 3600 * 1000.0, 0.25}};
    EXPECT_EQ(refusal([&] { planOf(takeWithSteps({}, 4 * 3600 * 1000.0), slow); }),
              "The cut would last 57600 s, over the 4 hours a video can be: raise the speed (speed rates) or "
              "trim the "
              "take.");
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(2));

    TakeLog display = tappedTake();
    display.display = TakeDisplay{0, std::nullopt, std::nullopt};
    EXPECT_NE(refusal([&] { planOf(display, smart); }).find("display"), std::string::npos);
    TakeLog far = tappedTake();
    // The point is a finite number, yet scaling it to pixels goes past the largest double, so the
    // check has to look at the scaled position.
    far.events[0].point = Point{1e308, 0};
    EXPECT_EQ(refusal([&] { planOf(far, smart); }),
              "events[0].point is out of range: its position in the recording is not a finite number.");
    TakeLog nan = tappedTake();
    nan.steps[1].tMs = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(refusal([&] { planOf(nan, smart); }), "steps[1].t_ms is not a finite number.");

    // Zero, oversized and negative video sides, followed by outputs that are too wide, have no
    // rate or have one above 240. Only the fact of a refusal is checked here, not its wording.
    for (const Size size : {Size{0, 100}, Size{20000, 100}, Size{100, -1}})
        EXPECT_NE(refusal([&] { planOf(tappedTake(), smart, landscape(false), size); }), "");
    for (const RenderOutput output :
         {RenderOutput{9000, 720, 30, false, SafeArea{}}, RenderOutput{1280, 720, 0, false, SafeArea{}},
          RenderOutput{1280, 720, 241, false, SafeArea{}}})
        EXPECT_NE(refusal([&] { planOf(tappedTake(), smart, output); }), "");
}

TEST(RenderPlanTest, HugeFiniteTimesPlanWithoutOverflow) {
    TakeLog log = tappedTake();
    // A third step, copied from the second, is placed far beyond the 8 s of the take. Its times
    // are finite, but adding the two already exceeds the largest double, so sums of raw times
    // could become infinite. The caption and the speed segment below use the same times.
    log.steps.push_back(log.steps[1]);
    log.steps[2].index = 2;
    log.steps[2].tMs = 1e308;
    log.steps[2].endMs = 1.7e308;
    TakeEvent late = event(1e308, Kind::tap, 2);
    late.point = Point{10, 10};
    log.events.push_back(late);
    RenderDocument document = documentWithPacing("smart");
    document.texts = std::vector<TextCaption>{{"far", 1e308, 1.7e308, std::nullopt}};
    document.speed = std::vector<SpeedSegment>{{1e308, 1.7e308, 0.5}};
    const RenderPlan plan = planOf(log, document, landscape(true));
    EXPECT_GT(plan.durationMs(), 0);
    const auto findings = plan.cutFindings(log);
    ASSERT_FALSE(findings.empty());
    // The far step has no place in the video, so the last finding reports its action as cut.
    EXPECT_EQ(findings.back().code, CutFinding::Code::actionCut);
    // 1e308 does not fit a 64-bit integer, and converting it directly is undefined in C++; the
    // written value is held at the largest integer instead.
    EXPECT_EQ(findings.back().json().get("raw_ms")->intValue(), std::numeric_limits<std::int64_t>::max());
}

}  // namespace
}  // namespace clipmoor
