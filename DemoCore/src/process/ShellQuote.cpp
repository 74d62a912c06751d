/*
 * Turns text into a single POSIX shell word, left bare when it has only plain characters and
 * otherwise wrapped in single quotes.
 */
#include "DemoCore/process/ShellQuote.h"

#include <algorithm>

namespace clipmoor::ShellQuote {
namespace {

bool isPlain(char c) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
        return true;
    return std::string_view("_-.,/:@%+=").find(c) != std::string_view::npos;
}

}  // namespace

std::optional<std::string> quoted(std::string_view text) {
    // No argument can carry a NUL, so there is no quoted form.
    if (text.find('\0') != std::string_view::npos)
        return std::nullopt;
    std::string out = "'";
    for (char c : text) {
        if (c == '\'') {
            // Closes the quotes, adds an escaped quote and reopens them: it's becomes 'it'\''s'.
            out += "'\\''";
        } else {
            out += c;
        }
    }
    out += '\'';
    return out;
}

std::optional<std::string> word(std::string_view text) {
    // Empty text must become '' or the word would vanish.
    bool plain = !text.empty() && std::all_of(text.begin(), text.end(), isPlain);
    if (plain)
        return std::string(text);
    return quoted(text);
}

}  // namespace clipmoor::ShellQuote
