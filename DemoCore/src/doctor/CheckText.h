#pragma once
// Text helpers shared by the Xcode and simulator checks: tool output is trimmed and cut to a few
// hundred user-perceived characters before it goes into a hint.

#include <cstddef>
#include <string>
#include <string_view>

namespace clipmoor::checktext {

// Without leading and trailing white space and newlines.
// The first, respectively last, `count` user-perceived characters.
std::string prefix(std::string_view text, std::size_t count);
std::string suffix(std::string_view text, std::size_t count);
// A time-out in seconds as people read it: "30 s", "0.5 s".
std::string seconds(double value);
bool contains(std::string_view text, std::string_view part);

}  // namespace clipmoor::checktext
