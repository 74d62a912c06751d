/*
 * Shortens text to a byte limit at a UTF-8 character boundary and appends a note of the full size.
 */
#include "DemoCore/text/Excerpt.h"

namespace clipmoor {

std::string_view utf8Prefix(std::string_view text, std::size_t maxBytes) {
    if (text.size() <= maxBytes)
        return text;
    // Reading text[end] is in range because the text is longer than maxBytes here.
    std::size_t end = maxBytes;
    // Back over continuation bytes so that no character is cut in half.
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    return text.substr(0, end);
}

std::string excerpt(std::string_view text, std::size_t maxBytes) {
    if (text.size() <= maxBytes)
        return std::string(text);
    return excerpt(text, maxBytes, text.size());
}

// The note is added even when nothing was cut, and its length comes on top of maxBytes.
std::string excerpt(std::string_view text, std::size_t maxBytes, std::size_t fullBytes) {
    return std::string(utf8Prefix(text, maxBytes)) + "… (" + std::to_string(fullBytes) + " bytes)";
}

}  // namespace clipmoor
