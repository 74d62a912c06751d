/*
 * Cuts, lower-cases, searches and formats text without shared state, working on bytes and ignoring
 * the locale.
 */
#include "Text.h"

#include <charconv>
#include <cmath>
#include <cstdint>

namespace clipmoor::simtext {

std::string lastCharacters(std::string_view text, std::size_t count) {
    std::size_t start = text.size();
    std::size_t taken = 0;
    while (start > 0 && taken < count) {
        // For "aé" and a count of 1, the byte A9 is passed uncounted and C3 is counted, so the cut
        // falls before the whole "é".
        --start;
        // Continuation bytes belong to the code point that begins before them.
        if ((static_cast<unsigned char>(text[start]) & 0xC0) != 0x80)
            ++taken;
    }
    return std::string(text.substr(start));
}

std::string lowerASCII(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return out;
}

bool contains(std::string_view text, std::string_view part) {
    return text.find(part) != std::string_view::npos;
}

std::string wholeSeconds(double seconds) {
    // Converting NaN or infinity to an integer is undefined, hence the early "0". Otherwise 2.9
    // gives "2".
    if (!std::isfinite(seconds))
        return "0";
    return std::to_string(static_cast<std::int64_t>(std::trunc(seconds)));
}

std::string shortestDecimal(double value) {
    char buffer[64];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    std::string text(buffer, result.ptr);
    // 3.0 prints as "3" and becomes "3.0", while 1e+30 already has an exponent and stays.
    if (std::isfinite(value) && text.find_first_of(".eE") == std::string::npos)
        text += ".0";
    return text;
}

}  // namespace clipmoor::simtext
