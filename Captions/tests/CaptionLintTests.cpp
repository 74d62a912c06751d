#include <gtest/gtest.h>

#include "Captions/CaptionLint.h"

namespace clipmoor {
namespace {

using Claims = std::vector<std::string>;

// Catches substring matching, case-sensitive matching, findings out of order, and a price pattern that
// allows more than one white space or misses Unicode digits and spaces.
TEST(CaptionLint, Claims) {
    EXPECT_EQ(CaptionLint::words,
              (std::array<std::string_view, 5>{"free", "sale", "discount", "cheap", "cheapest"}));
    struct Case {
        const char* text;
        Claims claims;
    };
    const Case cases[] = {
        {"Totally FREE!", {"\"free\""}},
        {"Freedom", {}},
        {"free-form", {"\"free\""}},
        {"Cheapest deal", {"\"cheapest\""}},
        {"cheap and cheapest", {"\"cheap\"", "\"cheapest\""}},
        {"cheapest and cheap", {"\"cheap\"", "\"cheapest\""}},
        {"$5", {"a price"}},
        {"5 €", {"a price"}},
        {"50% OFF", {"a price"}},
        {"50 %off", {"a price"}},
        {"50%  off", {}},
        {"Version 2.0", {}},
        {"", {}},
        {"SALE: free stuff for £ 9, 20% off", {"\"free\"", "\"sale\"", "a price"}},
        {"Discount", {"\"discount\""}},
        {"free2go", {"\"free\""}},
        {"free_stuff", {"\"free\""}},
        {"¥100 or 100¥", {"a price"}},
        {"5  $", {}},
        {"$ 5", {"a price"}},
        {"$\u00A05", {"a price"}},         // a no-break space is white space
        {"\u0665$", {"a price"}},          // an Arabic-Indic five is a digit
        {"ÜBER FREE", {"\"free\""}},       // non-ASCII text takes the Unicode path
        {"FREE\u0301", {}},                // the accent belongs to the word
        {"freeдом", {}},                   // letters of any script join the word
        {"日本語free", {}},                // so do ideographs
        {"\xFF free \xC3", {"\"free\""}},  // broken UTF-8 is no letter
        {"€5 discount, FREE shipping", {"\"free\"", "\"discount\"", "a price"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(CaptionLint::claims(c.text), c.claims);
    }
}

// Catches the "% off" form missing a long number: only its last digit needs to touch the sign.
TEST(CaptionLint, LongNumbersBeforePercentOff) {
    const std::string digits(20000, '7');
    EXPECT_EQ(CaptionLint::claims(digits + " % off"), Claims{"a price"});
    EXPECT_EQ(CaptionLint::claims(digits), Claims{});
    EXPECT_EQ(CaptionLint::claims(digits + "%"), Claims{});
}

}  // namespace
}  // namespace clipmoor
