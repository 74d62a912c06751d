#include <gtest/gtest.h>

#include <string>

#include "DemoCore/documents/TakeLog.h"
#include "DemoCore/json/JSONCoding.h"
#include "DemoCore/json/JSONReaders.h"

namespace clipmoor {
namespace {

using jsonreaders::readFully;
using jsonreaders::readQuickly;

// Catches the quick reader building another value than the full one: a dropped or reordered
// member, a wrong escape, an integer that lost its exact form, a double rounded differently.
TEST(JSONReaders, QuickReaderBuildsTheFullReadersValue) {
    const std::string texts[] = {
        "{}",
        "[]",
        " \t\r\n[ 1 , 2 ]\n",
        "true",
        "null",
        "\"\"",
        R"({"b":1,"a":{"z":[true,false,null],"y":{}},"c":[[],[{}]]})",
        R"({"a":1,"b":2,"a":3})",
        R"({"z":1,"a":2,"m":3})",
        R"("\"\\\/\b\f\n\r\t")",
        R"("\u0000 \u00e9 \u20AC \ud83d\ude00 \u001f")",
        "\"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80 \xEF\xBF\xBF \xF4\x8F\xBF\xBF \x7F\"",
        "[0,-0,7,-7,9007199254740993,-9007199254740993,9223372036854775807,-9223372036854775808]",
        "[18446744073709551615,4294967296]",
        "[0.1,-2.5,1e-7,1.5E+3,2e-3,5e-324,1.7976931348623157e308,0.0,-0.0,123456789.125]",
    };
    for (const std::string& text : texts) {
        SCOPED_TRACE(text);
        const auto quick = readQuickly(text);
        ASSERT_TRUE(quick.has_value());
        const JSONValue full = readFully(text);
        EXPECT_EQ(quick->encode(), full.encode());
        EXPECT_EQ(*quick, full);
    }
}

// Catches the quick reader accepting what the full reader refuses: each of these must be left to
// the full reader, so that the refusal and its message stay the full reader's.
TEST(JSONReaders, QuickReaderLeavesEveryErrorToTheFullReader) {
    const std::string bad[] = {
        "",
        " ",
        "01",
        "1.",
        ".5",
        "-",
        "+1",
        "1e",
        "1e+",
        "-a",
        "tru",
        "nul",
        "nullx",
        "[1,]",
        "[1 2]",
        "[",
        "{",
        "{,}",
        R"({"a":1,})",
        R"({"a" 1})",
        R"({a:1})",
        "1 2",
        "'x'",
        "NaN",
        "1e400",
        "\"abc",
        R"("\x")",
        R"("\u12")",
        R"("\u12G4")",
        R"("\uDC00")",
        R"("\uD800")",
        R"("\uD800\u0041")",
        R"("\uD800x")",
        "\"a\nb\"",
        std::string("\"a\0b\"", 5),
        "\"\xC0\x80\"",
        "\"\xC1\xBF\"",
        "\"\xE0\x80\xAF\"",
        "\"\xED\xA0\x80\"",
        "\"\xF0\x80\x80\x80\"",
        "\"\xF4\x90\x80\x80\"",
        "\"\xF5\x80\x80\x80\"",
        "\"\xE2\x82\"",
        "\"\xE2\x82",
        "\"\x80\"",
        "\"\xFF\"",
        "[\xC3\xA9]",
    };
    for (const std::string& text : bad) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(readQuickly(text).has_value());
        EXPECT_THROW(readFully(text), JSONDecodingError);
        EXPECT_THROW(JSONValue::parse(text), JSONDecodingError);
    }
}

// Catches JSONValue::parse refusing valid text the quick reader leaves alone, or reading it
// differently from the full reader (a byte-order mark, integers past 64 bits, an underflow, deep nesting).
TEST(JSONReaders, ValidTextTheQuickReaderLeavesStillReads) {
    const std::string texts[] = {
        "\xEF\xBB\xBF{\"a\":1}",
        "18446744073709551616",
        "-9223372036854775809",
        "1e-400",
        std::string(100, '[') + std::string(100, ']'),
    };
    for (const std::string& text : texts) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(readQuickly(text).has_value());
        EXPECT_EQ(JSONValue::parse(text).encode(), readFully(text).encode());
    }
    EXPECT_EQ(JSONValue::parse("18446744073709551616").numberValue(), 18446744073709551616.0);
}

// Catches the documents Clipmoor writes falling back to the slow reader: a take's log, pretty-printed,
// with steps, events, texts outside ASCII and a nanosecond stamp past 2^53.
TEST(JSONReaders, WrittenDocumentsReadQuickly) {
    FlowTarget target;
    target.kind = TargetKind::ios;
    target.device = "iPhone 17 Pro";
    TakeLog log("take-20250131-101500", "my-app", "Adds a t\xC3\xA2sk \"quoted\"", "2025-01-31T09:15:00Z",
                "raw.mov", 18446744073709551557ULL, target);
    log.steps.push_back(TakeStep{.index = 0,
                                 .caption = "Tap \xE2\x80\x9C"
                                            "Add\xE2\x80\x9D",
                                 .tMs = 1234.5});
    log.events.push_back(TakeEvent::make(12.25, TakeEvent::Kind::tap, Point{10, 20.5}, std::nullopt, "Add",
                                         std::nullopt, std::nullopt, 0));
    log.issues.push_back(TakeIssue{"slow", "Line one\nline two\ttabbed", 0});
    for (const bool pretty : {true, false}) {
        const std::string text = json::encode(log).encode(pretty);
        const auto quick = readQuickly(text);
        ASSERT_TRUE(quick.has_value());
        EXPECT_EQ(json::decode<TakeLog>(*quick), log);
    }
}

}  // namespace
}  // namespace clipmoor
