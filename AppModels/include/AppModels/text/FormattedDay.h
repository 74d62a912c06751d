#pragma once
// Calendar days and moments as short local text, for time stamps the library and the sent log
// keep: the take picker's day ("Mar 4, 2025") and the sent reports' date with a short time.

#include <chrono>
#include <string>
#include <string_view>

namespace clipmoor {

// The day of an ISO 8601 time stamp (YYYY-MM-DDTHH:MM:SS, fractional seconds optional, then "Z"
// or an offset as +HHMM or +HH:MM) as an abbreviated date in the user's locale and time zone; any
// other text comes back unchanged. `locale` (an ICU id) and `timeZone` (an Olson id) are the
// process's defaults when empty.
std::string formattedDay(std::string_view iso8601, const std::string& locale = {},
                         const std::string& timeZone = {});

// An abbreviated date with a short time ("Mar 4, 2025, 10:20 AM"), same defaults.
std::string shortDateTime(std::chrono::system_clock::time_point date, const std::string& locale = {},
                          const std::string& timeZone = {});

}  // namespace clipmoor
