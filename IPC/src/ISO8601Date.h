#pragma once
// Stored times of the update marker: an internet date-time in UTC with whole seconds and a "Z"
// (2025-01-31T09:30:00Z), and nothing else on reading.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace clipmoor::iso8601 {

using Date = std::chrono::system_clock::time_point;

// The date with its fraction of a second dropped.
std::string format(Date date);
// None for any other form, an impossible date included.
std::optional<Date> parse(std::string_view text);

}  // namespace clipmoor::iso8601
