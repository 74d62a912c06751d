#pragma once
// The host clock that stamps takes and times steps and recordings: one monotonic clock for the whole
// system, in nanoseconds. Readings from different boots are not comparable.

#include <cstdint>

namespace clipmoor::HostClock {

// Nanoseconds of CLOCK_MONOTONIC, which (like the host clock a take is stamped with) does not advance
// while the machine is suspended.
std::uint64_t now() noexcept;

// (later - earlier) in milliseconds, rounded to the nearest 0.1 ms with halves away from zero. The later
// time comes first; when it is in fact the earlier one the result is negative.
double milliseconds(std::uint64_t later, std::uint64_t earlier) noexcept;

// (later - earlier) in seconds. The earlier time comes first; 0 when the second is not later.
double seconds(std::uint64_t earlier, std::uint64_t later) noexcept;

}  // namespace clipmoor::HostClock
