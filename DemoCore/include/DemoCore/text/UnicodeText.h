#pragma once
// Unicode rules of the system's text handling (ICU underneath): texts are equal when canonically
// equivalent, case-insensitive comparison uses the default lower-case mapping (never the user's
// locale), and "characters" are extended grapheme clusters.

#include <string>
#include <string_view>
#include <vector>

namespace clipmoor::unicode {

// NFC form of UTF-8 text; invalid sequences become U+FFFD.
std::string normalized(std::string_view text);
bool canonicallyEqual(std::string_view a, std::string_view b);
// Full default lower-casing, independent of the locale.
std::string lowercased(std::string_view text);
// The text split into user-perceived characters, each as UTF-8.
std::vector<std::string> graphemes(std::string_view text);
// The first `count` user-perceived characters (all of a shorter text); never splits one.
std::string firstCharacters(std::string_view text, std::size_t count);
// Whether the bytes form valid UTF-8.
bool isValidUTF8(std::string_view text);

}  // namespace clipmoor::unicode
