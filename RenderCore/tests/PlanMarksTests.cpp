#include <gtest/gtest.h>

#include <cmath>

#include "RenderCore/EditTimeline.h"
#include "RenderCore/PlanMarks.h"

namespace clipmoor {
namespace {

// Raw 0–1000 at 1×, 1000–2000 removed, 2000–4000 at 2× (output 1000–2000).
EditTimeline markedCutTimeline() {
    EditTimeline timeline;
    timeline.segments = {{0, 1000, 0, 1000}, {2000, 4000, 1000, 2000}};
    timeline.pacing.remove = {TimeRange{1000, 2000}};
    return timeline;
}

EditTimeline straightTimeline(double ms) {
    EditTimeline timeline;
    timeline.segments = {{0, ms, 0, ms}};
    return timeline;
}

TakeEvent markEvent(double tMs, TakeEvent::Kind kind) {
    TakeEvent e;
    e.tMs = tMs;
    e.kind = kind;
    return e;
}

TakeEvent markTap(double tMs, std::optional<Point> point) {
    TakeEvent e = markEvent(tMs, TakeEvent::Kind::tap);
    e.point = point;
    return e;
}

TakeEvent stroke(double tMs, TakeEvent::Kind kind, std::optional<Point> to) {
    TakeEvent e = markEvent(tMs, kind);
    e.from = Point{100, 800};
    e.to = to;
    return e;
}

TakeEvent typing(double tMs, std::optional<Rect> rect) {
    TakeEvent e = markEvent(tMs, TakeEvent::Kind::type);
    e.rect = rect;
    return e;
}

const RenderNormalizer normalize{2, Size{1000, 2000}};

// Catches marks from cut time, marks placed at raw instead of output time, or Mac strokes drawn as touches.
TEST(PlanMarks, TouchesAtKeptTimes) {
    TakeLog log;
    log.events = {markTap(500, Point{250, 500}),
                  markTap(1500, Point{250, 500}),  // removed
                  markTap(3000, Point{100, 100}),
                  markTap(4500, Point{100, 100}),  // past the last segment
                  markTap(600, std::nullopt),
                  stroke(700, TakeEvent::Kind::swipe, Point{100, 200}),
                  stroke(800, TakeEvent::Kind::scroll, std::nullopt),
                  markEvent(900, TakeEvent::Kind::type)};
    const auto ios = planTouches(log, markedCutTimeline(), normalize, TargetKind::ios);
    const std::vector<RenderTouch> expected{
        {500, Point{0.5, 0.5}, Point{0.5, 0.5}, 150},
        {1500, Point{0.2, 0.1}, Point{0.2, 0.1}, 150},
        {700, Point{0.2, 0.8}, Point{0.2, 0.2}, 300},
    };
    EXPECT_EQ(ios, expected);
    const auto mac = planTouches(log, markedCutTimeline(), normalize, TargetKind::macos);
    EXPECT_EQ(mac, (std::vector<RenderTouch>{expected[0], expected[1]}));
    EXPECT_TRUE(planTouches(log, EditTimeline{}, normalize, TargetKind::ios).empty());
}

// Catches typing keys at the field's edge instead of 40 points in, or keys from removed time.
TEST(PlanMarks, CursorKeys) {
    TakeLog log;
    log.events = {typing(100, Rect(100, 300, 30, 40)), typing(200, Rect(100, 300, 200, 40)),
                  markTap(300, Point{500, 500}),       markTap(1500, Point{500, 500}),
                  typing(400, std::nullopt),           markEvent(450, TakeEvent::Kind::press)};
    const auto keys = planCursorKeys(log, markedCutTimeline(), normalize);
    EXPECT_EQ(keys, (std::vector<CursorKey>{{100, Point{0.26, 0.32}, false},
                                            {200, Point{0.28, 0.32}, false},
                                            {300, Point{1.0, 0.5}, true}}));
}

// Catches a pointer that jumps instead of gliding, moves too early, or presses for the wrong time.
TEST(PlanMarks, ActedPointerBetweenKeys) {
    const std::vector<CursorKey> keys{{1000, Point{0.5, 0.5}, true}, {3000, Point{0.2, 0.3}, false}};
    const auto timeline = straightTimeline(6000);
    const Point start{0.68, 0.72};
    struct Case {
        double t;
        Point position;
        double press;
    };
    const Case cases[] = {
        {0, start, 0},
        {350, start, 0},                                      // 650 ms before the key it sets off
        {675, Point{(0.68 + 0.5) / 2, (0.72 + 0.5) / 2}, 0},  // half way, eased to half
        {1000, Point{0.5, 0.5}, 1},                           // there at the key's time
        {1100, Point{0.5, 0.5}, 1 - 100.0 / 220},             // released over 220 ms
        {1220, Point{0.5, 0.5}, 0},                           // released; waits for the next key
        {2675, Point{0.35, 0.4}, 0},                          // half way to the typing key
        {3100, Point{0.2, 0.3}, 0},                           // typing does not press
        {9000, Point{0.2, 0.3}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.t);
        const auto at = pointerAt(c.t, {}, keys, timeline);
        ASSERT_TRUE(at);
        EXPECT_NEAR(at->position.x, c.position.x, 1e-12);
        EXPECT_NEAR(at->position.y, c.position.y, 1e-12);
        EXPECT_NEAR(at->press, c.press, 1e-12);
    }
    EXPECT_FALSE(pointerAt(0, {}, {}, timeline));
}

// Catches a recorded pointer that glides over the whole gap, or one drawn after it left the frame.
TEST(PlanMarks, RecordedPointer) {
    const std::vector<PointerSample> path{
        {0, Point{0.1, 0.1}}, {500, Point{0.5, 0.5}}, {1000, Point{1.2, 0.5}}};
    EXPECT_FALSE(pointerPosition({}, 10));
    struct Case {
        double raw;
        Point position;
    };
    const Case cases[] = {{-5, {0.1, 0.1}},         {100, {0.1, 0.1}}, {500 - 33.4, {0.1, 0.1}},
                          {500 - 16.7, {0.3, 0.3}}, {500, {0.5, 0.5}}, {2000, {1.2, 0.5}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.raw);
        const auto p = pointerPosition(path, c.raw);
        ASSERT_TRUE(p);
        EXPECT_NEAR(p->x, c.position.x, 1e-9);
        EXPECT_NEAR(p->y, c.position.y, 1e-9);
    }
    EXPECT_TRUE(pointerPosition(path, std::nan("")));

    // At output times through the timeline, with the press of a click key.
    const auto timeline = straightTimeline(2000);
    const std::vector<CursorKey> keys{{400, Point{0.5, 0.5}, true}};
    const auto at = pointerAt(500, path, keys, timeline);
    ASSERT_TRUE(at);
    EXPECT_EQ(at->position, (Point{0.5, 0.5}));
    EXPECT_NEAR(at->press, 1 - 100.0 / 220, 1e-12);
    EXPECT_EQ(pointerAt(100, path, keys, timeline)->press, 0);
    EXPECT_FALSE(pointerAt(1000, path, keys, timeline));  // x 1.2 is outside the frame
}

}  // namespace
}  // namespace clipmoor
