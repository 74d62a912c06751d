#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "DemoCore/time/Clock.h"

using clipmoor::Clock;
using clipmoor::SystemClock;

// Catches truncation instead of rounding, halves rounded to even or towards zero, the argument order
// taken the wrong way round, and an unsigned subtraction that wraps instead of going negative.
TEST(ClockStamps, MillisecondsRoundsToTenthsHalvesAwayFromZero) {
    constexpr std::uint64_t base = 5'000'000'000;
    struct Case {
        std::uint64_t apartNs;
        double expected;
    };
    const Case cases[] = {
        {0, 0.0},       {1'234'567, 1.2}, {50'000, 0.1},    {49'999, 0.0},
        {149'999, 0.1}, {150'000, 0.2},   {1'250'000, 1.3}, {3'000'000'000, 3000.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.apartNs);
        EXPECT_EQ(Clock::milliseconds(base + c.apartNs, base), c.expected);
        EXPECT_EQ(Clock::milliseconds(base, base + c.apartNs), -c.expected);
    }
}

// Catches a difference computed in doubles (or wrapped) at the ends of the range.
TEST(ClockStamps, MillisecondsAcrossTheWholeRange) {
    constexpr auto max = std::numeric_limits<std::uint64_t>::max();
    const double expected = 18446744073709.6;  // (2^64 - 1) ns = 18446744073709.551615 ms
    EXPECT_EQ(Clock::milliseconds(max, 0), expected);
    EXPECT_EQ(Clock::milliseconds(0, max), -expected);
}

// Catches the argument order of seconds (earlier first) mixed up with milliseconds (later first), and
// a wrapped subtraction instead of 0.
TEST(ClockStamps, SecondsIsZeroUnlessTheSecondTimeIsLater) {
    EXPECT_EQ(Clock::seconds(1'000'000'000, 2'500'000'000), 1.5);
    EXPECT_EQ(Clock::seconds(2'500'000'000, 1'000'000'000), 0.0);
    EXPECT_EQ(Clock::seconds(7, 7), 0.0);
}

// Catches a clock that runs backwards or is not in nanoseconds of a running clock.
TEST(ClockStamps, SystemStampIsMonotonic) {
    const SystemClock clock;
    const std::uint64_t first = clock.stamp();
    std::uint64_t later = first;
    while (later == first) {
        later = clock.stamp();
    }
    EXPECT_GT(later, first);
    EXPECT_GT(first, 0u);
}
