#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "DemoCoreTesting/ManualClock.h"

namespace clipmoor {
namespace {

using namespace std::chrono_literals;
using testing::ManualClock;

// Catches timers run out of deadline order, at the wrong reading of the clock, past the advance, or
// a timer that another timer starts left for a later advance although it falls due in this one.
TEST(ManualClock, AdvanceRunsDueTimersInDeadlineOrderAtTheirOwnTimes) {
    ManualClock clock(SystemTime{});
    std::vector<std::string> ran;
    auto note = [&](const char* name) {
        return [&, name] {
            ran.push_back(std::string(name) + "@" +
                          std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(
                                             clock.now().time_since_epoch())
                                             .count()));
        };
    };
    clock.after(300ms, note("restore"));
    clock.after(1s, note("poll"));
    clock.after(100ms, [&] {
        note("first")();
        clock.after(100ms, note("chained"));
    });
    clock.advance(299ms);
    EXPECT_EQ(ran, (std::vector<std::string>{"first@100", "chained@200"}));
    clock.advance(1ms);
    clock.advance(0.6s);
    EXPECT_EQ(ran.back(), "restore@300");
    EXPECT_EQ(clock.pending(), 1u);
    clock.advance(101ms);
    EXPECT_EQ(ran.back(), "poll@1000");
    EXPECT_EQ(clock.now(), SystemTime(1001ms));
    EXPECT_EQ(clock.pending(), 0u);
}

// Catches a sleep that waits for real, does not move the clock, or runs a main-thread timer on the
// sleeping thread.
TEST(ManualClock, SleepsMoveTheClockAtOnceButRunNoTimer) {
    ManualClock clock;
    const SystemTime start = clock.now();
    bool fired = false;
    clock.after(1s, [&] { fired = true; });
    std::vector<double> seen;
    clock.onSleep = [&](std::chrono::duration<double> length) { seen.push_back(length.count()); };
    clock.sleep(2.5s);
    std::stop_source stop;
    EXPECT_TRUE(clock.sleep(0.5s, stop.get_token()));
    stop.request_stop();
    EXPECT_FALSE(clock.sleep(60s, stop.get_token()));
    EXPECT_EQ(clock.now() - start, 3s);
    EXPECT_EQ(clock.monotonic(), clock.now().time_since_epoch());
    EXPECT_EQ(clock.sleeps(), 2);
    EXPECT_EQ(clock.slept().count(), 3.0);
    EXPECT_EQ(seen, (std::vector<double>{2.5, 0.5}));
    EXPECT_FALSE(fired);
    clock.advance(0s);
    EXPECT_TRUE(fired);
}

// Catches a waiter that sleeps through the test's advance (or returns before its deadline without
// the clock having moved), and waits that pass when passWaits says they must not.
TEST(ManualClock, AdvanceWakesAWaiterAndPassWaitsEndsNearWaitsAtOnce) {
    ManualClock clock;
    std::mutex mutex;
    std::condition_variable wake;
    const SystemTime deadline = clock.now() + 10s;
    std::jthread waiter([&] {
        std::unique_lock lock(mutex);
        while (clock.now() < deadline)
            clock.waitUntil(lock, wake, deadline);
    });
    std::this_thread::sleep_for(20ms);
    EXPECT_TRUE(waiter.joinable());
    clock.advance(10s);
    waiter.join();

    clock.passWaits(100ms, clock.now() + 1s);
    std::unique_lock lock(mutex);
    const SystemTime near = clock.now() + 100ms;
    clock.waitUntil(lock, wake, near);
    EXPECT_EQ(clock.now(), near);
    clock.waitUntil(lock, wake, clock.now() + 101ms);
    EXPECT_EQ(clock.now(), near);
    clock.waitUntilMonotonic(lock, wake, clock.monotonic() + 50ms);
    EXPECT_EQ(clock.now(), near + 50ms);
    clock.waitUntil(lock, wake, near + 1s);  // past the limit
    EXPECT_EQ(clock.now(), near + 50ms);
}

}  // namespace
}  // namespace clipmoor
