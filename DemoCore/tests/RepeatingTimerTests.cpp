#include <gtest/gtest.h>

#include <optional>

#include "DemoCore/time/RepeatingTimer.h"
#include "DemoCoreTesting/ManualClock.h"

using namespace clipmoor;
using namespace std::chrono_literals;
using clipmoor::testing::ManualClock;

// Ticks once per interval while running; a stop, a restart or the timer's end leaves no stray tick
// from an earlier run behind.
TEST(RepeatingTimer, TicksWhileRunningAndNeverAfterAStop) {
    ManualClock clock;
    std::optional<RepeatingTimer> timer(std::in_place, clock);
    int ticks = 0;
    timer->start(1000ms, [&ticks] { ++ticks; });
    clock.advance(3500ms);
    EXPECT_EQ(ticks, 3);

    timer->start(2000ms, [&ticks] { ticks += 100; });
    clock.advance(1500ms);
    EXPECT_EQ(ticks, 3) << "the earlier run's pending tick does not fire";
    clock.advance(500ms);
    EXPECT_EQ(ticks, 103) << "the new interval counts from the restart";

    timer->start(1000ms, [&] {
        ++ticks;
        timer->stop();
    });
    clock.advance(5000ms);
    EXPECT_EQ(ticks, 104) << "a tick that stops the timer is the last";
    EXPECT_FALSE(timer->running());

    timer->start(1000ms, [&ticks] { ++ticks; });
    timer.reset();
    clock.advance(5000ms);
    EXPECT_EQ(ticks, 104) << "a destroyed timer never ticks";
    EXPECT_EQ(clock.pending(), 0u);
}
