/*
 * Turns millisecond doubles into 64-bit integers by rounding first and clamping second, so the
 * final cast only sees a value it can hold.
 */
#include "Text.h"

#include <cmath>
#include <limits>

namespace clipmoor::rendertext {

namespace {
std::int64_t saturated(double value) {
    if (std::isnan(value))
        return 0;
    // 2^63 is exactly representable; anything at or beyond it does not fit.
    constexpr double limit = 9223372036854775808.0;
    if (value >= limit)
        return std::numeric_limits<std::int64_t>::max();
    // Strict, unlike the upper check: -2^63 itself fits in the type, while +2^63 is one too many.
    if (value < -limit)
        return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(value);
}
}  // namespace

std::int64_t truncatedMs(double ms) {
    return saturated(std::trunc(ms));
}

std::int64_t roundedMs(double ms) {
    return saturated(std::round(ms));
}

std::int64_t stepNumber(std::int64_t index) {
    return index == std::numeric_limits<std::int64_t>::max() ? index : index + 1;
}

}  // namespace clipmoor::rendertext
