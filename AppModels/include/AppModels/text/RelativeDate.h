#pragma once
// Dates told relative to now in the user's language, with named days where the language has them:
// short units ("yesterday", "3 hr. ago", "in 2 min.") as the cards and the agent footer show them, or
// wide ones ("2 seconds ago", "3 hours ago") where a sentence reads them.

#include <chrono>
#include <string>

namespace clipmoor {

enum class RelativeDateUnits { short_, wide };

// `locale` is an ICU locale id; empty means the process's default.
std::string relativeDateText(std::chrono::system_clock::time_point date,
                             std::chrono::system_clock::time_point now, const std::string& locale = {},
                             RelativeDateUnits units = RelativeDateUnits::short_);

}  // namespace clipmoor
