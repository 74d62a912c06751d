/*
 * Translates shortcut text such as "cmd+shift+n" into an X11 keysym and a modifier mask. Parsing
 * lowers the case, splits at plus signs, looks up every piece but the last as a modifier and the
 * last as a key. The lookup tables are built once on first use and hold lower-case names only, so
 * a new entry in upper case would never be found.
 */
#include "MacDriver/MacKeys.h"

#include <X11/keysym.h>

#include <algorithm>
#include <cctype>
#include <map>

#include "DemoCore/errors/ToolError.h"
#include "MacDriver/Accessibility.h"

namespace clipmoor::MacKeys {
namespace {

const std::map<std::string, std::uint32_t, std::less<>>& namedKeys() {
    static const std::map<std::string, std::uint32_t, std::less<>> keys = {
        {"return", XK_Return},   {"enter", XK_Return},        {"tab", XK_Tab},
        {"space", XK_space},     {"backspace", XK_BackSpace}, {"delete", XK_BackSpace},
        {"escape", XK_Escape},   {"esc", XK_Escape},          {"forward_delete", XK_Delete},
        {"left", XK_Left},       {"right", XK_Right},         {"down", XK_Down},
        {"up", XK_Up},           {"home", XK_Home},           {"end", XK_End},
        {"page_up", XK_Page_Up}, {"page_down", XK_Page_Down},
    };
    return keys;
}

const std::map<char, std::uint32_t>& characterKeys() {
    static const std::map<char, std::uint32_t> keys = [] {
        std::map<char, std::uint32_t> table;
        for (char c = 'a'; c <= 'z'; ++c)
            table[c] = XK_a + static_cast<std::uint32_t>(c - 'a');
        for (char c = '0'; c <= '9'; ++c)
            table[c] = XK_0 + static_cast<std::uint32_t>(c - '0');
        // Plus has no entry because parse uses it as the separator.
        table['-'] = XK_minus;
        table['='] = XK_equal;
        table['['] = XK_bracketleft;
        table[']'] = XK_bracketright;
        table[';'] = XK_semicolon;
        table['\''] = XK_apostrophe;
        table['\\'] = XK_backslash;
        table[','] = XK_comma;
        table['.'] = XK_period;
        table['/'] = XK_slash;
        return table;
    }();
    return keys;
}

const std::map<std::string, std::uint32_t, std::less<>>& modifiers() {
    static const std::map<std::string, std::uint32_t, std::less<>> masks = {
        {"cmd", controlMask},     {"command", controlMask}, {"ctrl", controlMask},
        {"control", controlMask}, {"shift", shiftMask},     {"opt", mod1Mask},
        {"option", mod1Mask},     {"alt", mod1Mask},        {"super", mod4Mask},
    };
    return masks;
}

}  // namespace

std::vector<std::string> keyNames() {
    std::vector<std::string> names;
    for (const auto& [name, keysym] : namedKeys())
        names.push_back(name);
    return names;  // the map keeps them sorted
}

// Throws bad_request for an empty key, an unknown modifier or an unknown key. "Cmd+Shift+N"
// becomes the pieces cmd, shift and n, then XK_n with controlMask and shiftMask.
Shortcut parse(std::string_view text) {
    // Lower-case ASCII only: a non-ASCII key never matches a table entry either way.
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(c < 0x80 ? std::tolower(c) : c); });
    std::vector<std::string> pieces;
    std::size_t start = 0;
    while (start <= lower.size()) {
        // With no plus left, find gives npos and min turns it into the text's length; start then
        // passes the end and the loop stops. Empty text runs once and yields no piece.
        const std::size_t plus = std::min(lower.find('+', start), lower.size());
        // Nothing between two plus signs is skipped, so "cmd++n" reads as "cmd+n".
        if (plus > start)
            pieces.push_back(
                trimmedNonEmpty(std::string_view(lower).substr(start, plus - start)).value_or(""));
        start = plus + 1;
    }
    if (pieces.empty() || pieces.back().empty())
        throw ToolError("bad_request", "Empty key.");
    Shortcut shortcut;
    // Adding to i instead of subtracting from the unsigned size; a single piece has no modifiers
    // and skips the loop.
    for (std::size_t i = 0; i + 1 < pieces.size(); ++i) {
        auto found = modifiers().find(pieces[i]);
        if (found == modifiers().end())
            throw ToolError("bad_request",
                            "Unknown modifier " + pieces[i] + " (use cmd, shift, option, ctrl).");
        shortcut.modifiers |= found->second;
    }
    const std::string& key = pieces.back();
    if (auto named = namedKeys().find(key); named != namedKeys().end()) {
        shortcut.keysym = named->second;
        return shortcut;
    }
    // Size counts bytes, so a character of several UTF-8 bytes falls through to the unknown-key
    // error.
    if (key.size() == 1) {
        if (auto character = characterKeys().find(key[0]); character != characterKeys().end()) {
            shortcut.keysym = character->second;
            return shortcut;
        }
    }
    // The error lists the valid names from the table itself, so new keys appear in it without
    // another edit.
    std::string names;
    for (const std::string& name : keyNames())
        names += (names.empty() ? "" : ", ") + name;
    throw ToolError("bad_request", "Unknown key " + key + ". Keys: " + names +
                                       ", letters, digits, or shortcuts like cmd+n.");
}

}  // namespace clipmoor::MacKeys
