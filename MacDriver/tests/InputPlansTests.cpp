/*
 * Checks the plans that are worked out before any input is sent: ticks for a scroll, timed steps
 * for a drag and a curve for a pointer move. Each plan is plain data computed from its arguments,
 * so the tests need no desktop and compare exact numbers. Where many values are possible they
 * check rules instead, such as sums, direction and the size of the ends.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numeric>

#include "MacDriver/InputPlans.h"

namespace clipmoor {
namespace {

using Tick = ScrollPlan::Tick;

TEST(ScrollPlan, SpreadsTheDistanceOverEasedTicksThatAddUpExactly) {
    struct Case {
        std::int32_t dx, dy;
        std::vector<Tick> ticks;
    };
    // The distance decides the number of ticks: 79 fits in one and 80 takes two. The ticks are
    // symmetric and sum to the input, for example 31 + 58 + 31 = 120.
    const Case cases[] = {
        {0, 0, {}},
        {0, 79, {{0, 79}}},
        {0, -79, {{0, -79}}},
        {0, 80, {{0, 40}, {0, 40}}},
        {120, 0, {{31, 0}, {58, 0}, {31, 0}}},
        {0, 300, {{0, 17}, {0, 42}, {0, 59}, {0, 64}, {0, 59}, {0, 42}, {0, 17}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.dx << "," << c.dy);
        EXPECT_EQ(ScrollPlan(c.dx, c.dy).ticks, c.ticks);
    }

    // Even ticks would be about 56 each (1000 / 18). Easing makes the ends 9 and the largest 83.
    const std::vector<Tick> long_ = ScrollPlan(0, 1000).ticks;
    ASSERT_EQ(long_.size(), 18u);
    EXPECT_EQ(long_.front().dy, 9);
    EXPECT_EQ(long_.back().dy, 9);
    EXPECT_EQ(std::max_element(long_.begin(), long_.end(), [](Tick a, Tick b) { return a.dy < b.dy; })->dy,
              83);

    // One axis is far shorter than the other in two of these, and the middle one uses the limits
    // of the type. A tick may be zero on one axis but not on both. The sums are 64 bits wide so
    // that adding up cannot overflow.
    for (auto [dx, dy] : {std::pair{-37, 1000}, {INT32_MIN, INT32_MAX}, {5000, -3}}) {
        std::int64_t x = 0, y = 0;
        for (Tick tick : ScrollPlan(dx, dy).ticks) {
            EXPECT_FALSE(tick.dx == 0 && tick.dy == 0);
            x += tick.dx;
            y += tick.dy;
        }
        EXPECT_EQ(x, dx);
        EXPECT_EQ(y, dy);
    }
}

TEST(ScrollPlan, WheelClicksFollowThePixelsAndNeverDropAShortScroll) {
    struct Case {
        std::int32_t dx, dy;
        std::int64_t clicksX, clicksY;
    };
    // A click stands for 40 pixels, rounded to the nearest: (79 + 20) / 40 gives 2. Ten pixels
    // would round to 0 but still give one click. The ll suffix keeps INT32_MAX + 20 from
    // overflowing.
    const Case cases[] = {
        {0, 0, 0, 0},     {0, 10, 0, 1},      {0, -10, 0, -1},
        {0, 79, 0, 2},    {0, 300, 0, 8},     {-120, 0, -3, 0},
        {0, 1000, 0, 25}, {40, -400, 1, -10}, {INT32_MAX, 0, (INT32_MAX + 20ll) / 40, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.dx << "," << c.dy);
        const ScrollPlan plan(c.dx, c.dy);
        const std::vector<Tick> clicks = plan.wheelClicks();
        // Clicks line up with the pixel ticks by index, so a tick without a click stays in the
        // list as a zero.
        ASSERT_EQ(clicks.size(), plan.ticks.size());
        std::int64_t x = 0, y = 0;
        for (Tick tick : clicks) {
            x += tick.dx;
            y += tick.dy;
            EXPECT_GE(tick.dy * static_cast<std::int64_t>(c.dy), 0);  // never against the direction
        }
        EXPECT_EQ(x, c.clicksX);
        EXPECT_EQ(y, c.clicksY);
    }
    // Spread like the pixels: small at both ends of a long scroll.
    const std::vector<Tick> long_ = ScrollPlan(0, 1000).wheelClicks();
    EXPECT_LE(long_.front().dy, 1);
    EXPECT_GE(std::max_element(long_.begin(), long_.end(), [](Tick a, Tick b) { return a.dy < b.dy; })->dy,
              2);
}

TEST(DragPlan, HoldsTheButtonStillAtBothEndsAndEasesBetween) {
    using Type = DragPlan::StepType;
    const DragPlan half({10, 20}, {110, 20}, 0.5);
    // Move and press come first, then 30 drag steps, then the release.
    ASSERT_EQ(half.steps.size(), 2u + 30u + 1u);
    EXPECT_EQ(half.steps[0], (DragPlan::Step{Type::mouseMoved, {10, 20}, 0.05}));
    EXPECT_EQ(half.steps[1], (DragPlan::Step{Type::leftMouseDown, {10, 20}, 0.05}));
    EXPECT_EQ(half.steps[2].type, Type::leftMouseDragged);
    EXPECT_DOUBLE_EQ(half.steps[2].pause, 0.5 / 30);
    EXPECT_LT(half.steps[2].point.x - 10, 100.0 / 30);  // eased: the first move is short
    // The last drag step holds for 0.05 instead of 0.5 / 30, so the pointer rests at the target
    // before the button goes up.
    EXPECT_EQ(half.steps[31], (DragPlan::Step{Type::leftMouseDragged, {110, 20}, 0.05}));
    EXPECT_EQ(half.steps[32], (DragPlan::Step{Type::leftMouseUp, {110, 20}, 0}));

    // Zero, negative and NaN durations share one result: move, press, two drags and release, with
    // no pause between the drags.
    for (double duration : {0.0, -1.0, std::nan("")}) {
        const DragPlan instant({0, 0}, {10, 10}, duration);
        ASSERT_EQ(instant.steps.size(), 5u);
        EXPECT_EQ(instant.steps[2].pause, 0);
        EXPECT_EQ(instant.steps[3].pause, 0.05);
    }
}

TEST(PointerPath, TakesLongerForLongerMovesAndBowsToTheRight) {
    const PointerPath short_{{0, 0}, {100, 0}};
    EXPECT_DOUBLE_EQ(short_.duration(), 0.33);
    // 0.33 * 120 is 39.6, and the cast cuts it to 39.
    EXPECT_EQ(static_cast<int>(short_.duration() * 120), 39);
    EXPECT_DOUBLE_EQ((PointerPath{{0, 0}, {10, 0}}).duration(), 0.3);

    const PointerPath long_{{0, 0}, {1000, 0}};
    EXPECT_DOUBLE_EQ(long_.duration(), 0.7);
    EXPECT_EQ(static_cast<int>(long_.duration() * 120), 84);
    EXPECT_EQ(long_.point(0), (Point{0, 0}));
    EXPECT_EQ(long_.point(1), (Point{1000, 0}));
    // Progress beyond 1 stays at the end point instead of running past it.
    EXPECT_EQ(long_.point(7), (Point{1000, 0}));
    const Point middle = long_.point(0.5);
    EXPECT_DOUBLE_EQ(middle.x, 500);
    EXPECT_DOUBLE_EQ(middle.y, 40);  // a move to the right bows downward

    // The side is seen from the moving pointer, with y growing downward. The bow is 6 for a length
    // of 100 but 40 for 1000, so it does not grow in proportion.
    const Point down = PointerPath{{0, 0}, {0, 100}}.point(0.5);
    EXPECT_DOUBLE_EQ(down.x, -6);  // a move downward bows to the left
    EXPECT_DOUBLE_EQ(down.y, 50);
}

}  // namespace
}  // namespace clipmoor
