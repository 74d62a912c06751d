/*
 * Feeds shortcut texts to the parser and compares the keysym and modifier mask it returns, or the
 * exact error it throws. The accepted cases fix how names, aliases and stray separators are read.
 * The refused ones fix the wording and which problem is reported first when a text has several.
 */
#include <X11/keysym.h>
#include <gtest/gtest.h>

#include "DemoCore/errors/ToolError.h"
#include "MacDriver/MacKeys.h"

namespace clipmoor {
namespace {

using MacKeys::controlMask;
using MacKeys::mod1Mask;
using MacKeys::mod4Mask;
using MacKeys::shiftMask;

TEST(MacKeys, ParsesNamesCharactersAndModifiers) {
    struct Case {
        const char* text;
        std::uint32_t keysym;
        std::uint32_t modifiers;
    };
    // Both cmd and ctrl give controlMask, and repeating a modifier changes nothing because masks
    // are combined as bits. Empty pieces between plus signs are skipped, so "cmd++n" reads as
    // "cmd+n".
    const Case cases[] = {
        {"Return", XK_Return, 0},
        {"RETURN", XK_Return, 0},
        {"  return\t", XK_Return, 0},
        {"enter", XK_Return, 0},
        {"cmd+shift+z", XK_z, controlMask | shiftMask},
        {"Cmd + N", XK_n, controlMask},
        {"cmd++n", XK_n, controlMask},
        {"+cmd+n", XK_n, controlMask},
        {"command+option+esc", XK_Escape, controlMask | mod1Mask},
        {"alt+left", XK_Left, mod1Mask},
        {"ctrl+ctrl+a", XK_a, controlMask},
        {"super+space", XK_space, mod4Mask},
        {"A", XK_a, 0},  // case never implies shift
        {"5", XK_5, 0},
        {"cmd+=", XK_equal, controlMask},
        {"\\", XK_backslash, 0},
        {"forward_delete", XK_Delete, 0},
        {"page_down", XK_Page_Down, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(MacKeys::parse(c.text), (MacKeys::Shortcut{c.keysym, c.modifiers}));
    }
}

TEST(MacKeys, RefusesWithMessagesThatSayWhatIsAccepted) {
    const std::string names =
        "backspace, delete, down, end, enter, esc, escape, forward_delete, home, left, page_down, page_up, "
        "return, right, space, tab, up";
    // The offending key is echoed as parsed, so the two-byte UTF-8 character in the table must
    // come back whole.
    auto unknownKey = [&](const std::string& key) {
        return "Unknown key " + key + ". Keys: " + names + ", letters, digits, or shortcuts like cmd+n.";
    };
    struct Case {
        const char* text;
        std::string message;
    };
    // Empty pieces are dropped, but a blank piece still counts as the key. So "cmd++" leaves "cmd"
    // as an unknown key, while "cmd+ " ends in a blank and reports an empty key.
    const Case cases[] = {
        {"", "Empty key."},
        {"+", "Empty key."},
        {" ", "Empty key."},
        {"cmd+ ", "Empty key."},
        {"hyper+ ", "Empty key."},  // the empty key is found before the unknown modifier
        {"hyper+n", "Unknown modifier hyper (use cmd, shift, option, ctrl)."},
        {"shift", unknownKey("shift")},
        {"f5", unknownKey("f5")},
        {"`", unknownKey("`")},
        {"\xC3\xA9", unknownKey("\xC3\xA9")},
        {"cmd++", unknownKey("cmd")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        try {
            MacKeys::parse(c.text);
            ADD_FAILURE() << "parsed";
        } catch (const ToolError& error) {
            EXPECT_EQ(error.code, "bad_request");
            EXPECT_EQ(error.hint, c.message);
            // The hint carries the whole message, so both optional fields must stay unset.
            EXPECT_FALSE(error.details);
            EXPECT_FALSE(error.fix);
        }
    }
}

}  // namespace
}  // namespace clipmoor
