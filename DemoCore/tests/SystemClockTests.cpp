#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stop_token>
#include <thread>

#include "DemoCore/time/Clock.h"

namespace clipmoor {
namespace {

using namespace std::chrono_literals;

TEST(SystemClockTests, StoppedSleepReturnsAtOnceInsteadOfWaitingOut) {
    SystemClock clock;
    std::stop_source stop;
    stop.request_stop();
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(clock.sleep(60s, stop.get_token()));
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
}

TEST(SystemClockTests, StopFromAnotherThreadEndsARunningSleep) {
    SystemClock clock;
    std::stop_source stop;
    std::jthread stopper([&stop] {
        std::this_thread::sleep_for(20ms);
        stop.request_stop();
    });
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(clock.sleep(60s, stop.get_token()));
    EXPECT_LT(std::chrono::steady_clock::now() - start, 30s);
}

TEST(SystemClockTests, UnstoppedShortSleepCompletes) {
    SystemClock clock;
    std::stop_source stop;
    EXPECT_TRUE(clock.sleep(1ms, stop.get_token()));
    EXPECT_TRUE(clock.sleep(-1s, stop.get_token()));
}

// Step times and studio waits share one scale: a monotonic reading lies between two stamps, and
// both are CLOCK_MONOTONIC (steady_clock), on which waits for monotonic deadlines run.
TEST(SystemClockTests, MonotonicReadingIsTheStampScaleAndBootTimeNeverLags) {
    SystemClock clock;
    const std::uint64_t before = clock.stamp();
    const auto reading = static_cast<std::uint64_t>(clock.monotonic().count());
    const auto steady =
        static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    const std::uint64_t after = clock.stamp();
    EXPECT_LE(before, reading);
    EXPECT_LE(reading, steady);
    EXPECT_LE(steady, after);
    EXPECT_GE(clock.elapsed().count(), clock.monotonic().count() - 1'000'000);
}

// A wait for a monotonic deadline ends at that deadline, not at once and not much later.
TEST(SystemClockTests, MonotonicWaitLastsUntilItsDeadline) {
    SystemClock clock;
    std::mutex mutex;
    std::condition_variable wake;
    std::unique_lock lock(mutex);
    const auto deadline = clock.monotonic() + 20ms;
    while (clock.monotonic() < deadline)
        clock.waitUntilMonotonic(lock, wake, deadline);
    EXPECT_GE(clock.monotonic(), deadline);
    EXPECT_LT(clock.monotonic(), deadline + 5s);
    const auto before = clock.monotonic();
    clock.waitUntilMonotonic(lock, wake, before - 1s);
    EXPECT_LT(clock.monotonic() - before, 5s);
}

}  // namespace
}  // namespace clipmoor
