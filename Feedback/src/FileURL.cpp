/*
 * Converts between paths and the file URLs stored with attachments, and encodes single segments
 * with the same encoder. Decoding returns nothing for malformed input.
 */
#include "FileURL.h"

#include <cctype>

namespace clipmoor::feedback {

namespace {

bool unreserved(unsigned char c) {
    return std::isalnum(c) != 0 || c == '-' || c == '.' || c == '_' || c == '~';
}

// Works byte by byte, so a two-byte UTF-8 character becomes two escapes. The unsigned type keeps c
// >> 4 between 0 and 15; a space, 0x20, gives "%20".
std::string encoded(std::string_view text, bool keepSlash) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text) {
        if (unreserved(c) || (keepSlash && c == '/')) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 0xF];
        }
    }
    return out;
}

int hexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

}  // namespace

std::string fileURL(const std::filesystem::path& path) {
    return "file://" + encoded(path.string(), true);
}

std::string percentEncodedSegment(std::string_view segment) {
    return encoded(segment, false);
}

std::optional<std::filesystem::path> pathOfFileURL(std::string_view url) {
    constexpr std::string_view scheme = "file://";
    if (!url.starts_with(scheme))
        return std::nullopt;
    url.remove_prefix(scheme.size());
    if (url.starts_with("localhost"))
        url.remove_prefix(std::string_view("localhost").size());
    // Also refuses a host that merely begins with "localhost", since a slash has to follow.
    if (!url.starts_with('/'))
        return std::nullopt;
    std::string path;
    for (std::size_t i = 0; i < url.size(); ++i) {
        if (url[i] != '%') {
            path += url[i];
            continue;
        }
        // Both digits must still lie inside the text.
        if (i + 2 >= url.size())
            return std::nullopt;
        int high = hexValue(url[i + 1]);
        int low = hexValue(url[i + 2]);
        // An escaped NUL would end the path early in C calls such as open.
        if (high < 0 || low < 0 || (high == 0 && low == 0))
            return std::nullopt;
        // "%2F" gives 2 * 16 + 15 = 47, a slash.
        path += static_cast<char>(high * 16 + low);
        i += 2;
    }
    return std::filesystem::path(path);
}

}  // namespace clipmoor::feedback
