#include <gtest/gtest.h>

#include "AppViews/library/CardHover.h"
#include "DemoCoreTesting/ManualClock.h"

namespace clipmoor {
namespace {

using namespace std::chrono_literals;

struct HoverFixture {
    testing::ManualClock clock;
    int repaints = 0;
    CardHover hover;
    explicit HoverFixture(bool reduceMotion) : hover(clock, reduceMotion, [this] { ++repaints; }) {}
};

TEST(CardHover, EasesInAndOutOverAFifteenthOfASecondAndTurnsBackMidWay) {
    HoverFixture f(false);
    f.hover.setHovered("a");
    EXPECT_EQ(f.hover.hovered(), "a");
    EXPECT_DOUBLE_EQ(f.hover.amount("a"), 0.0);
    // Ease-out: three quarters of the way at half the time.
    f.clock.advance(75ms);
    EXPECT_NEAR(f.hover.amount("a"), 0.75, 0.02);
    f.clock.advance(75ms);
    EXPECT_DOUBLE_EQ(f.hover.amount("a"), 1.0);

    // Moving to another card: the first fades out while the second fades in.
    f.hover.setHovered("b");
    f.clock.advance(75ms);
    EXPECT_NEAR(f.hover.amount("a"), 0.25, 0.02);
    EXPECT_NEAR(f.hover.amount("b"), 0.75, 0.02);

    // Leaving half-way turns back from where the look stands, never jumping to full first.
    f.hover.setHovered({});
    EXPECT_NEAR(f.hover.amount("b"), 0.75, 0.02);
    f.clock.advance(150ms);
    EXPECT_DOUBLE_EQ(f.hover.amount("a"), 0.0);
    EXPECT_DOUBLE_EQ(f.hover.amount("b"), 0.0);
}

TEST(CardHover, RepaintsWhileAFadeRunsAndThenStops) {
    HoverFixture f(false);
    f.hover.setHovered("a");
    f.clock.advance(200ms);
    const int during = f.repaints;
    EXPECT_GE(during, 150 / 16) << "about one repaint a frame";
    f.clock.advance(1s);
    EXPECT_LE(f.repaints, during + 1) << "no repaints once settled";
}

TEST(CardHover, ReducedMotionChangesTheLookAtOnce) {
    HoverFixture f(true);
    f.hover.setHovered("a");
    EXPECT_DOUBLE_EQ(f.hover.amount("a"), 1.0);
    f.hover.setHovered("b");
    EXPECT_DOUBLE_EQ(f.hover.amount("a"), 0.0);
    EXPECT_DOUBLE_EQ(f.hover.amount("b"), 1.0);
    f.clock.advance(1s);
    EXPECT_EQ(f.repaints, 2) << "one repaint a change, no timer";
}

}  // namespace
}  // namespace clipmoor
