#pragma once
// The one formatter of stored times: ISO 8601 internet date-time in UTC, whole seconds, trailing Z
// (2025-01-31T09:15:00Z). Never depends on the locale or the time zone.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace clipmoor {

std::string iso8601String(std::chrono::system_clock::time_point date);
// The same with milliseconds (2025-01-31T09:15:00.123Z): log lines and usage events.
std::string iso8601Milliseconds(std::chrono::system_clock::time_point date);
// Reads exactly that form back (YYYY-MM-DDTHH:MM:SSZ); none for anything else, an impossible date
// included.
std::optional<std::chrono::system_clock::time_point> parseISO8601(std::string_view text);
// Any internet date-time (RFC 3339) as other programs write it: YYYY-MM-DDTHH:MM:SS, an optional
// fraction of a second, then Z or an offset (+HH:MM or +HHMM); none for anything else.
std::optional<std::chrono::system_clock::time_point> parseDateTime(std::string_view text);

// The date as yyyyMMdd-HHmmss in the process's current time zone (TZ is honoured on every call).
std::string localCompactTimestamp(std::chrono::system_clock::time_point date);

}  // namespace clipmoor
