#pragma once
// The one text form of times and lengths in the app's windows: minutes and seconds, never hours
// ("62:05"), with tenths on request ("1:05.3").

#include <string>

namespace clipmoor {

// `ms` at or below zero, or not a number, reads as zero; a value too large for whole seconds to
// count reads as the largest one that does. With tenths the value is rounded to tenths before it is
// split, so 59 999 ms reads 1:00.0 (never 0:60.0); without tenths the seconds are cut, not rounded.
std::string durationText(double ms, bool tenths);

// What a screen reader says for a length in seconds: "About 12 seconds" (halves away from zero).
// A length that is not finite or too large to count falls back to the digits of durationText.
std::string aboutSecondsText(double seconds);

}  // namespace clipmoor
