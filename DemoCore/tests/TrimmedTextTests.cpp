// The two trims: Unicode white space for people's text, a set of ASCII characters for programs' text.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "DemoCore/text/TrimmedText.h"

namespace clipmoor {
namespace {

// Catches a trim that eats into the text, stops at the first inner blank, leaves a lone blank, or
// treats a broken UTF-8 byte as white space.
TEST(TrimmedText, UnicodeTrimRemovesEveryKindOfWhiteSpaceAtTheEndsOnly) {
    struct Case {
        std::string text, trimmed;
    };
    const Case cases[] = {
        {"", ""},
        {" \t\n", ""},
        {"\u00A0\u2003Save now\u3000\r\n", "Save now"},
        {"  two  words ", "two  words"},
        {"\xFF bytes \xFE", "\xFF bytes \xFE"},
        {"\u2028line\u2029", "line"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(unicode::trimmed(c.text), c.trimmed) << c.text;
}

// Catches the ASCII trim reaching into non-ASCII spaces or ignoring the characters a format names.
TEST(TrimmedText, AsciiTrimRemovesOnlyTheNamedCharacters) {
    struct Case {
        std::string_view text, characters, trimmed;
    };
    const Case cases[] = {
        {" \t15A34m\r\n", ascii::whitespace, "15A34m"},
        {"\v\fvalue\f", ascii::whitespace, "value"},
        {"\u00A0value", ascii::whitespace, "\u00A0value"},
        {"\n keep \n", " \t", "\n keep \n"},
        {"  ", " \t", ""},
        {"file.swift:12: ", ": ", "file.swift:12"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ascii::trimmed(c.text, c.characters), c.trimmed) << c.text;
    static_assert(ascii::trimmed("  a b  ") == "a b");
}

}  // namespace
}  // namespace clipmoor
