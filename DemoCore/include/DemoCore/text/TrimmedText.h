#pragma once
// Text without blanks at either end, the one way to trim: by Unicode white space for what people
// write and see (captions, cards), by a set of ASCII characters for what programs write (command
// output, desktop entries, feeds, keys).

#include <string>
#include <string_view>

namespace clipmoor {

namespace unicode {

// The text without Unicode white space and line breaks at either end; bytes that are not UTF-8 stay.
std::string trimmed(std::string_view text);

}  // namespace unicode

namespace ascii {

inline constexpr std::string_view whitespace = " \t\n\r\v\f";

// The text without `characters` (ASCII white space unless named) at either end; a view of `text`.
constexpr std::string_view trimmed(std::string_view text, std::string_view characters = whitespace) {
    const std::size_t first = text.find_first_not_of(characters);
    if (first == std::string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(characters) - first + 1);
}

}  // namespace ascii

}  // namespace clipmoor
