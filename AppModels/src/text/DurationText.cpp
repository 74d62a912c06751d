/*
 * Turns a length of time into m:ss text, with tenths on request, or into a phrase in whole
 * seconds. Input passes through one clamp before it is split, and the phrase falls back to the
 * clock form for values it cannot round.
 */
#include "AppModels/text/DurationText.h"

#include <cmath>
#include <cstdint>
#include <cstdio>

namespace clipmoor {
namespace {

// Tenths of this many seconds still fit a 64-bit integer with room to spare.
constexpr double largestSeconds = 9.0e16;

double countedSeconds(double ms) {
    // Written as a negation so that NaN, which fails every comparison, also counts as 0.
    if (!(ms > 0))
        return 0;
    return std::min(ms / 1000, largestSeconds);
}

}  // namespace

std::string durationText(double ms, bool tenths) {
    const double seconds = countedSeconds(ms);
    char text[48];
    if (tenths) {
        // Rounding before the split lets a carry reach the minutes: 59960 ms is 599.6 tenths,
        // becomes 600 and prints 1:00.0.
        const auto total = static_cast<std::int64_t>(std::llround(seconds * 10));
        const std::int64_t rest = total % 600;
        std::snprintf(text, sizeof text, "%lld:%02lld.%lld", static_cast<long long>(total / 600),
                      static_cast<long long>(rest / 10), static_cast<long long>(rest % 10));
    } else {
        // Whole seconds are cut, not rounded: 59999 ms prints 0:59.
        const auto whole = static_cast<std::int64_t>(seconds);
        std::snprintf(text, sizeof text, "%lld:%02lld", static_cast<long long>(whole / 60),
                      static_cast<long long>(whole % 60));
    }
    return text;
}

std::string aboutSecondsText(double seconds) {
    // llround has no defined result for NaN, infinity or values beyond 64 bits; NaN prints 0:00
    // here.
    if (!std::isfinite(seconds) || std::fabs(seconds) >= 9.0e18)
        return durationText(seconds * 1000, false);
    return "About " + std::to_string(std::llround(seconds)) + " seconds";
}

}  // namespace clipmoor
