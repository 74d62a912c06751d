// Caption sources and free captions of a plan, and its focus events and zooms.

#include <gtest/gtest.h>

#include "PlanTestSupport.h"
#include "RenderCore/PlanCaptions.h"
#include "RenderCore/PlanZooms.h"

namespace clipmoor {
namespace {

using testing::event;
using testing::identityTimeline;
using testing::StepSpec;
using testing::takeWithSteps;
using testing::timelineOf;
using Action = FlowStep::Action;
using Kind = TakeEvent::Kind;
using Reason = RateZone::Reason;

// Kept: [0, 2000] and [5000, 9000]; [2000, 5000] cut by pacing; [6000, 7000) removed.
EditTimeline cutTimeline() {
    // In output time the three zones lie at 0 to 2000, 2000 to 3000 and 3000 to 5000 ms, so raw
    // 8000 becomes 4000 and the whole lasts 5000 ms.
    return timelineOf(
        {{0, 2000, 1, Reason::action}, {5000, 6000, 1, Reason::action}, {7000, 9000, 1, Reason::action}},
        {TimeRange{6000, 7000}});
}

// The document carries a caption style that planning refuses. With captions off the style must not
// even be looked at, so the result is empty and nothing is thrown.
TEST(PlanCaptionsTest, CaptionsOffReadNothingElse) {
    RenderDocument document = RenderDocument::defaultFor("t");
    document.style.captions = false;
    document.captionStyle =
        CaptionStyle{"neon", std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt};
    const TakeLog log = takeWithSteps({{1000, Action::tap, std::nullopt, "Hi"}}, 5000);
    EXPECT_TRUE(planCues(log, document, identityTimeline(5000)).empty());
    // The same input with captions on has to be refused. Without this half, the empty result above
    // could just mean that the style was acceptable.
    document.style.captions = true;
    EXPECT_EQ(testing::refusal([&] { planCues(log, document, identityTimeline(5000)); }).empty(), false);
}

TEST(PlanCaptionsTest, StepSourcesFollowTheCutAndTheEdits) {
    // Steps are referred to by their index in this list, both in the edits below and in the `step`
    // of a source. Of the six, 0, 3 and 5 survive: 1 has no text, 2 is hidden and 4 starts in the
    // removed range.
    const TakeLog log = takeWithSteps({{1000, Action::tap, 1500, "Own"},
                                       {1500, Action::tap},              // no caption, no edit
                                       {1800, Action::tap},              // edit with only `hidden`
                                       {3000, Action::tap},              // edit text, in a pacing cut
                                       {6500, Action::tap, {}, "Gone"},  // removed
                                       {8000, Action::typeText, 9500, "Typed"}},
                                      10000);
    RenderDocument document = RenderDocument::defaultFor("t");
    CaptionEdit hidden{2, std::nullopt, true, std::nullopt};
    // Step 3 has no caption of its own, so this text alone makes it a source.
    CaptionEdit text{3, "Edited", std::nullopt, std::nullopt};
    CaptionEdit styled{
        5, std::nullopt, std::nullopt,
        CaptionStyle{std::nullopt, "top", std::nullopt, std::nullopt, std::nullopt, std::nullopt}};
    document.captions = {hidden, text, styled};
    const auto sources = planCaptionSources(log, document, cutTimeline());
    // Fatal, because the checks below index up to element 2.
    ASSERT_EQ(sources.size(), 3u);
    EXPECT_EQ(sources[0].text, "Own");
    EXPECT_EQ(sources[0].endMs, 1500);
    EXPECT_EQ(sources[1].step, 3);
    // Raw 3000 lies in the pacing cut from 2000 to 5000, so the caption moves to where raw 5000
    // plays, output 2000. A removed range treats its steps differently: step 4 at 6500 is dropped,
    // not moved.
    EXPECT_EQ(sources[1].tMs, 2000);  // the next kept stretch's start
    EXPECT_EQ(sources[2].step, 5);
    EXPECT_TRUE(sources[2].top);  // iOS typing without a keyboard flag prefers the top
    // The position comes from the style edit and is separate from `top`, which is the default
    // drawn from the step itself.
    EXPECT_EQ(sources[2].look.position, CaptionPosition::top);
    // The typing ends at raw 9500, while the last kept stretch stops at 9000, so the end has no
    // output time and stays unset.
    EXPECT_EQ(sources[2].endMs, std::nullopt);  // its end is past the cut
    EXPECT_FALSE(sources[0].top);

    TakeLog mac = log;
    mac.target.kind = TargetKind::macos;
    // Only the target kind differs from the log above. The style edit still asks for the top, yet
    // the flag turns false, which shows that it does not come from the edit.
    EXPECT_FALSE(planCaptionSources(mac, document, cutTimeline())[2].top);
}

TEST(PlanCaptionsTest, FreeCaptionsLastAtLeast600MsAndReachTheEndWhenTheirEndIsCut) {
    // The first text lasts only 100 ms and is stretched to 1600. The second ends beyond the kept
    // material and runs to the end of the output. The third starts at 6500 inside the removed
    // range and is dropped, although its end at 8000 is kept.
    RenderDocument document = RenderDocument::defaultFor("t");
    document.texts = std::vector<TextCaption>{{"short", 1000, 1100, std::nullopt},
                                              {"to the end", 7500, 20000, std::nullopt},
                                              {"removed start", 6500, 8000, std::nullopt}};
    const auto spans = planFreeCaptionSpans(document, cutTimeline());
    ASSERT_EQ(spans.size(), 2u);
    EXPECT_EQ(spans[0].startMs, 1000);
    EXPECT_EQ(spans[0].endMs, 1600);
    EXPECT_EQ(spans[1].endMs, cutTimeline().durationMs());
}

RenderNormalizer unitNormalizer() {
    // With scale 1 and a 1000 by 1000 screen, normalised values are points divided by 1000, so
    // expected numbers can be read straight off the input.
    return RenderNormalizer{1, Size{1000, 1000}};
}

// Adds a place to a plain event; either the point or the rect may be missing, as in typing events
// that only know their field.
TakeEvent at(double tMs, Kind kind, std::optional<std::int64_t> step, std::optional<Point> point,
             std::optional<Rect> rect = std::nullopt) {
    TakeEvent e = event(tMs, kind, step);
    e.point = point;
    e.rect = rect;
    return e;
}

TEST(FocusEventsTest, SwipesFocusOnlyWhenTheirStepZooms) {
    // Two identical swipes differ only in their step's zoom choice, so the one focus that remains
    // must come from step 0.
    TakeLog log = takeWithSteps({{1000, Action::swipe}, {3000, Action::swipe}}, 10000);
    log.steps[0].zoom = ZoomChoice::on;
    for (const auto step : {0, 1}) {
        TakeEvent swipe = event(1000 + 2000.0 * step, Kind::swipe, step);
        swipe.from = Point{100, 500};
        swipe.to = Point{100, 200};
        log.events.push_back(swipe);
    }
    TakeEvent free = log.events[1];
    // An event that belongs to no step has no zoom choice to lean on, so this copy must not add a
    // second focus.
    free.step.reset();
    log.events.push_back(free);
    const auto events = planFocusEvents(log, identityTimeline(10000), {}, unitNormalizer());
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].kind, FocusEvent::Kind::tap);
    EXPECT_EQ(events[0].point, (Point{0.1005, 0.35}));  // the midpoint, the box at least one point wide
    // The swipe from (100, 500) to (100, 200) spans a box 0 wide and 300 high. The width is raised
    // to 1 point, giving 0.001, and half of that moves the centre from 0.1 to 0.1005.
    EXPECT_EQ(events[0].rect, (Rect{0.1, 0.2, 0.001, 0.3}));
    EXPECT_EQ(events[0].zoom, ZoomChoice::on);
}

TEST(FocusEventsTest, ATapChangesTheScreenOnlyWithACloseChangeOfItsStepOrOfNone) {
    struct Case {
        double changeMs;
        std::optional<std::int64_t> changeStep;
        bool changes;
    };
    // The tap is at 1000 ms in step 0. A change 80 ms away counts on either side of it, while one
    // 100 ms away is already too far. A change that belongs to step 1 does not count, however
    // close it is.
    for (const Case& c : std::vector<Case>{{1080, 1, false},
                                           {1080, std::nullopt, true},
                                           {1080, 0, true},
                                           {1100, std::nullopt, false},
                                           {920, std::nullopt, true}}) {
        SCOPED_TRACE(c.changeMs);
        TakeLog log = takeWithSteps({{1000}, {4000}}, 10000);
        log.events = {at(1000, Kind::tap, 0, Point{10, 10}),
                      event(c.changeMs, Kind::screenChange, c.changeStep)};
        const auto events =
            planFocusEvents(log, identityTimeline(10000), {{0, Rect{0, 0, 1, 1}}}, unitNormalizer());
        ASSERT_EQ(events.size(), 1u);
        EXPECT_EQ(events[0].changesScreen, c.changes);
        // Result rects are keyed by step and arrive normalised already: the unit rect comes out
        // unchanged, not divided by 1000.
        EXPECT_EQ(events[0].resultRect, (Rect{0, 0, 1, 1}));
    }
}

TEST(FocusEventsTest, TypingIsNarrowedToTheTextAndEndsByDefault1500MsLater) {
    struct Case {
        std::optional<std::string> text;
        double width;
    };
    // The field is 300 points wide. Four letters narrow it to 168 and empty text to 90, while
    // forty letters stop at the field's own width. Text that is absent says nothing about its
    // length, so the whole field is kept.
    for (const Case& c :
         std::vector<Case>{{"abcd", 168}, {std::string(40, 'x'), 300}, {std::nullopt, 300}, {"", 90}}) {
        TakeLog log = takeWithSteps({{1000, Action::typeText}}, 10000);
        TakeEvent typing = at(1000, Kind::type, 0, std::nullopt, Rect{0, 0, 300, 40});
        typing.text = c.text;
        log.events = {typing};
        const auto events = planFocusEvents(log, identityTimeline(10000), {}, unitNormalizer());
        ASSERT_EQ(events.size(), 1u);
        EXPECT_DOUBLE_EQ(events[0].rect->width, c.width / 1000);
        // The step has no end, so the focus lasts 1500 ms from the typing at 1000.
        EXPECT_EQ(events[0].endMs, 2500);
    }
    TakeLog marked = takeWithSteps({{1000, Action::mark}}, 10000);
    marked.events = {at(1000, Kind::mark, 0, Point{5, 5})};
    // The default end is for typing; a mark without an end stays open.
    EXPECT_EQ(planFocusEvents(marked, identityTimeline(10000), {}, unitNormalizer())[0].endMs, std::nullopt);
}

TEST(FocusEventsTest, KeyboardMarksOfImportedIOSTakesAreNoFocus) {
    // The mark comes 500 ms after the keyboard range starts and is ignored only when three things
    // hold together: the take is imported, it is not a Mac take, and the mark is near that start.
    // Each copy below breaks one of them and gets its focus back.
    TakeLog log = takeWithSteps({{1500, Action::mark}}, 10000);
    log.events = {at(1500, Kind::mark, 0, std::nullopt, Rect{0, 700, 1000, 300})};
    log.keyboard = std::vector<TimeRange>{{1000, 5000}};
    log.importedFrom = "clip.mov";
    const auto count = [](const TakeLog& l) {
        return planFocusEvents(l, identityTimeline(10000), {}, unitNormalizer()).size();
    };
    EXPECT_EQ(count(log), 0u);
    TakeLog recorded = log;
    recorded.importedFrom.reset();
    EXPECT_EQ(count(recorded), 1u);
    TakeLog mac = log;
    mac.target.kind = TargetKind::macos;
    EXPECT_EQ(count(mac), 1u);
    TakeLog later = log;
    later.events[0].tMs = 1900;  // 900 ms from the start: not near
    EXPECT_EQ(count(later), 1u);
}

TEST(FocusEventsTest, EventsTheCutDoesNotShowAreLeftOut) {
    TakeLog log = takeWithSteps({{1000}}, 10000);
    // In order: inside the removed range, after the last kept stretch, before the start, and
    // inside the pacing cut. Only the last has a place in the output, at 2000, where the cut
    // closes.
    log.events = {
        at(6500, Kind::tap, std::nullopt, Point{1, 1}), at(9500, Kind::tap, std::nullopt, Point{1, 1}),
        at(-10, Kind::tap, std::nullopt, Point{1, 1}), at(3000, Kind::tap, std::nullopt, Point{1, 1})};
    const auto events = planFocusEvents(log, cutTimeline(), {}, unitNormalizer());
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].tMs, 2000);
}

TEST(PlanZoomsTest, DocumentBlocksAreCarriedToOutputTime) {
    // All blocks share every value but their times, so comparing whole blocks below also shows
    // that nothing else is altered.
    const auto block = [](double start, double end) {
        return ZoomBlock{start, end, 2, Point{0.5, 0.5}, false, 1};
    };
    const std::vector<ZoomBlock> blocks{block(500, 1500), block(2500, 4000), block(8000, 12000),
                                        block(9500, 9900)};
    TakeLog log = takeWithSteps({{1000}}, 10000);
    // The tap would be material for the planner, but the document's own blocks take precedence and
    // it adds no zoom.
    log.events = {at(1000, Kind::tap, 0, Point{10, 10})};
    const CameraFrame frame = CameraFrame::unit(false);
    const PlanZooms z =
        planZooms(blocks, log, cutTimeline(), {}, ZoomPreset::standard, frame, {}, unitNormalizer());
    // The raw list keeps the dropped blocks too, so here its indices do not line up with those of
    // `zooms`.
    EXPECT_EQ(z.rawZooms, blocks);
    ASSERT_EQ(z.zooms.size(), 2u);  // the block inside the cut and the one after the end are dropped
    EXPECT_EQ(z.zooms[0], block(500, 1500));
    EXPECT_EQ(z.zooms[1], block(4000, 5000));  // cut at the output end, disabled kept

    // An empty list is a decision for no zooms and differs from nullopt, which lets the planner
    // choose.
    EXPECT_TRUE(planZooms(std::vector<ZoomBlock>{}, log, identityTimeline(10000), {}, ZoomPreset::standard,
                          frame, {}, unitNormalizer())
                    .zooms.empty());
    // A timeline without zones has no output time to place a block in.
    EXPECT_TRUE(planZooms(blocks, log, EditTimeline{}, {}, ZoomPreset::standard, frame, {}, unitNormalizer())
                    .zooms.empty());
}

TEST(PlanZoomsTest, WithoutDocumentBlocksThePlannerChoosesAndRawTimesFollow) {
    TakeLog log = takeWithSteps({{1000}, {5000}}, 12000);
    log.events = {at(1000, Kind::tap, 0, Point{100, 100}, Rect{90, 90, 20, 20}),
                  at(5000, Kind::tap, 1, Point{120, 110}, Rect{110, 100, 20, 20})};
    // The second zone plays at double speed, so the tap at raw 5000 appears at output 4500. Raw
    // and output times therefore differ, and mixing them up would show.
    const EditTimeline timeline = timelineOf({{0, 4000, 1, Reason::action}, {4000, 12000, 2, Reason::idle}});
    const PlanZooms z = planZooms(std::nullopt, log, timeline, {}, ZoomPreset::standard,
                                  CameraFrame::unit(false), {}, unitNormalizer());
    // Without this check the loop below could pass by comparing nothing.
    ASSERT_FALSE(z.zooms.empty());
    ASSERT_EQ(z.rawZooms.size(), z.zooms.size());
    for (std::size_t i = 0; i < z.zooms.size(); ++i) {
        EXPECT_DOUBLE_EQ(z.rawZooms[i].startMs, timeline.rawMs(z.zooms[i].startMs));
        EXPECT_DOUBLE_EQ(z.rawZooms[i].endMs, timeline.rawMs(z.zooms[i].endMs));
    }
    // The same taps with the preset off: the planner itself must hold back, as no document block
    // overrules it.
    EXPECT_TRUE(planZooms(std::nullopt, log, timeline, {}, ZoomPreset::off, CameraFrame::unit(false), {},
                          unitNormalizer())
                    .zooms.empty());
}

}  // namespace
}  // namespace clipmoor
