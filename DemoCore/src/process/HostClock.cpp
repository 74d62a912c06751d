#include "DemoCore/process/HostClock.h"

#include <time.h>

namespace clipmoor::HostClock {

std::uint64_t now() noexcept {
    timespec time{};
    // CLOCK_MONOTONIC cannot fail with a valid timespec pointer.
    clock_gettime(CLOCK_MONOTONIC, &time);
    return static_cast<std::uint64_t>(time.tv_sec) * 1'000'000'000u +
           static_cast<std::uint64_t>(time.tv_nsec);
}

double milliseconds(std::uint64_t later, std::uint64_t earlier) noexcept {
    // Round the magnitude in integers so that neither the unsigned subtraction wraps nor a large
    // reading loses the tenths to double precision.
    const bool negative = later < earlier;
    const std::uint64_t magnitude = negative ? earlier - later : later - earlier;
    constexpr std::uint64_t tenth = 100'000;  // nanoseconds in 0.1 ms
    const std::uint64_t tenths = magnitude / tenth + (magnitude % tenth >= tenth / 2 ? 1 : 0);
    const double result = static_cast<double>(tenths) / 10.0;
    return negative ? -result : result;
}

double seconds(std::uint64_t earlier, std::uint64_t later) noexcept {
    if (later <= earlier) {
        return 0;
    }
    return static_cast<double>(later - earlier) / 1e9;
}

}  // namespace clipmoor::HostClock
