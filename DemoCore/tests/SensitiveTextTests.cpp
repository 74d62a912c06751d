#include <gtest/gtest.h>

#include <string>

#include "DemoCore/text/SensitiveText.h"

namespace clipmoor {
namespace {

using SensitiveText::Match;

struct Found {
    SensitiveKind kind;
    std::string text;
    friend bool operator==(const Found&, const Found&) = default;
};

std::ostream& operator<<(std::ostream& out, const Found& found) {
    return out << json::toString(found.kind) << ":" << found.text;
}

std::vector<Found> scanned(const std::string& text) {
    std::vector<Found> out;
    for (const Match& match : SensitiveText::scan(text)) {
        auto bytes = SensitiveText::utf8Range(text, match.range);
        out.push_back({match.kind, text.substr(bytes.start, bytes.end - bytes.start)});
    }
    return out;
}

// Real-looking screen lines, each with exactly what must be hidden.
TEST(SensitiveTextScan, FindsEachKindAndNothingElse) {
    struct Case {
        std::string line;
        std::vector<Found> expected;
    };
    const Case cases[] = {
        {"Signed in as jane.doe+demo@example.co.uk", {{SensitiveKind::email, "jane.doe+demo@example.co.uk"}}},
        {"Send to bob@", {{SensitiveKind::email, "bob@"}}},
        {"Card 4111 1111 1111 1111 exp 12/29", {{SensitiveKind::card, "4111 1111 1111 1111"}}},
        {"Amex 378282246310005", {{SensitiveKind::card, "378282246310005"}}},
        {"Mastercard 5555-5555-5555-4444", {{SensitiveKind::card, "5555-5555-5555-4444"}}},
        {"Order 4111111111111112 shipped", {}},  // fails Luhn
        {"Serial 0000 0000 0000 0000", {}},      // Luhn passes, all digits equal
        {"Ref 411111111111", {}},                // 12 digits: never a card
        {"Call +1 415 555 0132 today", {{SensitiveKind::phone, "+1 415 555 0132"}}},
        {"Call +49 30 1234", {{SensitiveKind::phone, "+49 30 1234"}}},  // "+" and 8 digits
        {"Call 49 30 1234", {}},                                        // the same 8 digits without "+"
        {"Office (415) 555-0132", {{SensitiveKind::phone, "(415) 555-0132"}}},
        {"Released 2024-01-15", {}},
        {"key sk-proj4bXz9QwErTyUiOp12 in env", {{SensitiveKind::apiKey, "sk-proj4bXz9QwErTyUiOp12"}}},
        {"STRIPE=sk_live_abcdefGHIJ1234", {{SensitiveKind::apiKey, "sk_live_abcdefGHIJ1234"}}},
        {"token ghp_abcdefghijklmnopqrstuvwxyz0123",
         {{SensitiveKind::apiKey, "ghp_abcdefghijklmnopqrstuvwxyz0123"}}},
        {"AKIAIOSFODNN7EXAMPLE", {{SensitiveKind::apiKey, "AKIAIOSFODNN7EXAMPLE"}}},
        {"xoxb-1234567890-abcdef", {{SensitiveKind::apiKey, "xoxb-1234567890-abcdef"}}},
        {"hf_abcdefghijklmnopqrstuvwxyz12", {{SensitiveKind::apiKey, "hf_abcdefghijklmnopqrstuvwxyz12"}}},
        {"Bearer eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiIxMjM0In0.dozjgNryP4J3jVmNHl0w5N",
         {{SensitiveKind::apiKey, "eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiIxMjM0In0.dozjgNryP4J3jVmNHl0w5N"}}},
        {"build abcdefghijklmnopqrstuvwxyz0123", {}},  // a long run without upper case is no key
        {"build abcdefghijklmnopqrstuvwxyz0123AB",
         {{SensitiveKind::apiKey, "abcdefghijklmnopqrstuvwxyz0123AB"}}},
        {"", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(scanned(c.line), c.expected);
    }
}

// Catches a second match over the same characters or a kind found later displacing an earlier one.
TEST(SensitiveTextScan, OverlapsKeepTheFirstKindFound) {
    EXPECT_EQ(scanned("mail 4155550132123@example.com"),
              (std::vector<Found>{{SensitiveKind::email, "4155550132123@example.com"}}));
    EXPECT_EQ(scanned("ghp_ABCDEFghijklmnop1234567890"),
              (std::vector<Found>{{SensitiveKind::apiKey, "ghp_ABCDEFghijklmnop1234567890"}}));
    EXPECT_EQ(scanned("pay 4242424242424242"),
              (std::vector<Found>{{SensitiveKind::card, "4242424242424242"}}));
}

TEST(SensitiveTextScan, ResultIsOrderedByPositionAcrossKinds) {
    auto found = scanned("+44 20 7946 0958 then a@b.io then 4111111111111111");
    ASSERT_EQ(found.size(), 3u);
    EXPECT_EQ(found[0].kind, SensitiveKind::phone);
    EXPECT_EQ(found[1].kind, SensitiveKind::email);
    EXPECT_EQ(found[2].kind, SensitiveKind::card);
}

// Catches ranges that drift when non-ASCII text (including characters outside the BMP) comes first.
TEST(SensitiveTextScan, RangesMapBackThroughNonASCIIText) {
    std::string line = "Ünïcødé \U0001F600 → joe@example.com ✓ 4111-1111-1111-1111";
    EXPECT_EQ(scanned(line), (std::vector<Found>{{SensitiveKind::email, "joe@example.com"},
                                                 {SensitiveKind::card, "4111-1111-1111-1111"}}));
    auto matches = SensitiveText::scan("\U0001F600a@b.c");
    ASSERT_EQ(matches.size(), 1u);
    EXPECT_EQ(matches[0].range, (SensitiveText::Range{2, 7})) << "ranges count UTF-16 code units";
}

TEST(SensitiveTextTests, CardAndPhoneRules) {
    EXPECT_TRUE(SensitiveText::isCardNumber("4111 1111 1111 1111"));
    EXPECT_TRUE(SensitiveText::isCardNumber(
        "\u0664\u0661\u0661\u0661\u0661\u0661\u0661\u0661\u0661\u0661\u0661\u0661\u0661\u0661\u0661\u0661"))
        << "digits of other scripts count by their value";
    EXPECT_FALSE(SensitiveText::isCardNumber("1111111111111111"));
    EXPECT_FALSE(SensitiveText::isCardNumber("4111111111111111111111"));
    EXPECT_TRUE(SensitiveText::isPhoneNumber("+12345678"));
    EXPECT_FALSE(SensitiveText::isPhoneNumber("12345678"));
    EXPECT_TRUE(SensitiveText::isPhoneNumber("123 456 789"));
    EXPECT_FALSE(SensitiveText::isPhoneNumber("+1234567"));
    EXPECT_FALSE(SensitiveText::isPhoneNumber("+1234567890123456"));
}

}  // namespace
}  // namespace clipmoor
