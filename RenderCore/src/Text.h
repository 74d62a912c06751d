#pragma once
// printf-style texts for messages (locale-independent), and whole-millisecond conversions that
// saturate instead of overflowing for huge or non-finite times.

#include <fmt/printf.h>

#include <cstdint>
#include <string>

namespace clipmoor::rendertext {

template <class... Args>
std::string printf(const char* format, const Args&... args) {
    return fmt::sprintf(format, args...);
}

// Truncated toward zero; NaN gives 0, values beyond the 64-bit range the nearest end.
std::int64_t truncatedMs(double ms);
// Rounded to the nearest whole number, halves away from zero; saturating like truncatedMs.
std::int64_t roundedMs(double ms);
// The number people see for a step index (index + 1), saturating at the largest index.
std::int64_t stepNumber(std::int64_t index);

}  // namespace clipmoor::rendertext
