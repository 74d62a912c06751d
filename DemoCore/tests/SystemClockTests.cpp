#include <gtest/gtest.h>

#include <chrono>
#include <stop_token>
#include <thread>

#include "DemoCore/process/HostClock.h"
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

// Step times and studio waits share one scale: a monotonic reading lies between two host readings.
TEST(SystemClockTests, MonotonicReadingIsTheHostClockScaleAndBootTimeNeverLags) {
    SystemClock clock;
    const std::uint64_t before = HostClock::now();
    const auto reading = static_cast<std::uint64_t>(clock.monotonic().count());
    const std::uint64_t after = HostClock::now();
    EXPECT_LE(before, reading);
    EXPECT_LE(reading, after);
    EXPECT_GE(clock.elapsed().count(), clock.monotonic().count() - 1'000'000);
}

}  // namespace
}  // namespace clipmoor
