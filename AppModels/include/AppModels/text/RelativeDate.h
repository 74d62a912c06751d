#pragma once
// Dates told relative to now in the user's language, short and with named days where the language
// has them ("yesterday", "3 hr. ago", "in 2 min."), as the cards and the agent footer show them.

#include <chrono>
#include <string>

namespace clipmoor {

// `locale` is an ICU locale id; empty means the process's default.
std::string relativeDateText(std::chrono::system_clock::time_point date,
                             std::chrono::system_clock::time_point now, const std::string& locale = {});

}  // namespace clipmoor
