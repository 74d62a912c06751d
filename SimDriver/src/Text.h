#pragma once
// Small text rules shared by the driver's messages.

#include <string>
#include <string_view>

namespace clipmoor::simtext {

// The last `count` characters (code points) of UTF-8 text; the whole text when it is shorter.
std::string lastCharacters(std::string_view text, std::size_t count);
// ASCII letters lower-cased, every other byte unchanged.
std::string lowerASCII(std::string_view text);
bool contains(std::string_view text, std::string_view part);
// Whole seconds of a time-out, the fraction dropped.
std::string wholeSeconds(double seconds);
// The shortest decimal text that reads back as the same number; whole numbers keep ".0".
std::string shortestDecimal(double value);

}  // namespace clipmoor::simtext
