/*
 * Cuts text at user-perceived characters, formats time-outs and looks for substrings; the two
 * cutting functions split the whole text first, then join the part they keep.
 */
#include "doctor/CheckText.h"

#include <algorithm>
#include <charconv>
#include <vector>

#include "DemoCore/text/UnicodeText.h"

namespace clipmoor::checktext {
namespace {

std::string joined(const std::vector<std::string>& characters, std::size_t from, std::size_t to) {
    std::string out;
    for (std::size_t i = from; i < to; ++i)
        out += characters[i];
    return out;
}

}  // namespace

std::string prefix(std::string_view text, std::size_t count) {
    std::vector<std::string> characters = unicode::graphemes(text);
    return joined(characters, 0, std::min(count, characters.size()));
}

std::string suffix(std::string_view text, std::size_t count) {
    std::vector<std::string> characters = unicode::graphemes(text);
    // The size test keeps the unsigned subtraction from wrapping: of 5 characters, a count of 2
    // starts at 3 and a count of 8 at 0.
    std::size_t from = characters.size() > count ? characters.size() - count : 0;
    return joined(characters, from, characters.size());
}

std::string seconds(double value) {
    // to_chars never consults the C library's locale, which the desktop app takes from the user.
    char text[32];
    // Precision 6 means six significant digits, so 1234567 reads "1.23457e+06 s".
    const auto end = std::to_chars(text, text + sizeof text, value, std::chars_format::general, 6).ptr;
    return std::string(text, end) + " s";
}

bool contains(std::string_view text, std::string_view part) {
    return text.find(part) != std::string_view::npos;
}

}  // namespace clipmoor::checktext
