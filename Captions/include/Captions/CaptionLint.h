#pragma once
// App store previews may not claim prices or "free" things. The lint finds such claims in a caption:
// whole claim words (after full Unicode lower-casing, words split at every character that is not a
// letter) and a price pattern searched with ICU regular expressions.

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace clipmoor::CaptionLint {

inline constexpr std::array<std::string_view, 5> words{"free", "sale", "discount", "cheap", "cheapest"};

// Each claim word found, in the order of `words`, written between double quotes, then "a price" when
// the price pattern matches (a currency sign next to a digit, or a number followed by a percent sign
// and "off", each gap at most one white-space character). Empty when the text is clean. Safe to call from any
// thread.
std::vector<std::string> claims(std::string_view text);

}  // namespace clipmoor::CaptionLint
