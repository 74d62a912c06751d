#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>
#include <string>

#include "DemoCore/json/StableHash.h"

namespace StableHash = clipmoor::StableHash;

// Catches a wrong basis, prime, byte order or XOR/multiply order: the published FNV-1a 64 vectors.
TEST(StableHash, MatchesPublishedFNV1a64Vectors) {
    struct Case {
        const char* text;
        const char* hex;
    };
    const Case cases[] = {
        {"", "cbf29ce484222325"},      {"a", "af63dc4c8601ec8c"},      {"b", "af63df4c8601f1a5"},
        {"c", "af63de4c8601eff2"},     {"foo", "dcb27518fed9d577"},    {"foob", "dd120e790c2512af"},
        {"fooba", "cac165afa2fef40a"}, {"foobar", "85944171f73967e8"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(StableHash::hex(c.text), c.hex);
        EXPECT_EQ(StableHash::hash(c.text), std::stoull(c.hex, nullptr, 16));
    }
}

// Catches bytes taken as signed chars (sign extension into the XOR) or text hashed other than as UTF-8.
TEST(StableHash, HashesTheUTF8BytesOfNonASCIIText) {
    EXPECT_EQ(StableHash::hex("\xc3\xa9"), "ac21707b7181e01");  // "é"
}

// Catches a seed that is ignored or replaced by the offset basis.
TEST(StableHash, ContinuesFromTheGivenSeed) {
    EXPECT_EQ(StableHash::fnv1a("", 42), 42u);
    EXPECT_EQ(StableHash::fnv1a("bar", StableHash::hash("foo")), StableHash::hash("foobar"));
}

// Catches zero-padding to 16 digits: a hash whose top four bits are zero prints fewer digits.
TEST(StableHash, WritesNoLeadingZeros) {
    std::string found;
    for (int i = 0; i < 1000 && found.empty(); ++i) {
        if (StableHash::hash(std::to_string(i)) >> 60 == 0) {
            found = std::to_string(i);
        }
    }
    ASSERT_FALSE(found.empty());
    char expected[17];
    std::snprintf(expected, sizeof expected, "%" PRIx64, StableHash::hash(found));
    const std::string hex = StableHash::hex(found);
    EXPECT_LT(hex.size(), 16u);
    EXPECT_EQ(hex, expected);
    EXPECT_NE(hex.front(), '0');
}
