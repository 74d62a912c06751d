/*
 * Checks the JSON value type on its own: number text, exact access, building, equality with
 * hashing, writing and parsing. Much of it circles around numbers, because a value may hold an
 * exact 64-bit integer or a double, and the two have to compare, hash and print consistently. Many
 * tests write a value and parse the text again, so a fault in either direction shows up. The
 * locale test changes process-wide state and puts it back before it ends; the others work on local
 * values.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <limits>
#include <unordered_set>

#include "DemoCore/json/JSONValue.h"

using clipmoor::JSONDecodingError;
using clipmoor::JSONEncodingError;
using clipmoor::JSONValue;

namespace {

// A double and the exact text it must be written as; the text must also read back as an equal
// double.
struct NumberCase {
    double value;
    const char* text;
};

// Catches integral doubles written with a fraction, -0 leaking out, or large values squeezed
// through the integer path.
TEST(JSONValueNumbers, WritesIntegralDoublesBelow2To53AsIntegers) {
    // The rows around 2^53 check the edge of the integer range from both sides, and 1e21 must keep
    // its exponent. For -0.0 the text is 0, which still passes the read-back because the two zeros
    // compare equal.
    const NumberCase cases[] = {
        {3.0, "3"},
        {-0.0, "0"},
        {2.5, "2.5"},
        {-7.0, "-7"},
        {0.1, "0.1"},
        {1e-7, "1e-07"},
        {9007199254740991.0, "9007199254740991"},
        {-9007199254740991.0, "-9007199254740991"},
        {9007199254740992.0, "9007199254740992"},
        {1e21, "1e+21"},
        {123456789.125, "123456789.125"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(JSONValue(c.value).encode(), c.text);
        EXPECT_EQ(JSONValue::parse(c.text).numberValue(), c.value);
    }
}

// Catches a writer that loses digits: every written double must read back as the same double.
TEST(JSONValueNumbers, DoublesRoundTripExactly) {
    // These need up to 17 significant digits or sit at the ends of the range: 0.1 + 0.2 is
    // 0.30000000000000004, and 5e-324 is the smallest positive double. The literal
    // 9007199254740993.0 is already rounded to 9007199254740992 before the test runs.
    const double values[] = {
        0.1 + 0.2,          1.0 / 3.0, 5e-324, std::numeric_limits<double>::max(), -2.2250738585072014e-308,
        9007199254740993.0, 4.35};
    for (double value : values) {
        std::string text = JSONValue(value).encode();
        SCOPED_TRACE(text);
        EXPECT_EQ(*JSONValue::parse(text).numberValue(), value);
    }
}

// Catches a locale with a decimal comma changing the number text.
TEST(JSONValueNumbers, LocaleNeverChangesNumberText) {
    const char* previous = std::setlocale(LC_NUMERIC, nullptr);
    // The pointer from setlocale may be overwritten by the next call, so the name is copied before
    // the locale changes.
    std::string saved = previous ? previous : "C";
    // setlocale returns null for a locale that is not installed, hence the second attempt. If both
    // are missing, the checks still run, but under the locale already in force.
    if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8"))
        std::setlocale(LC_NUMERIC, "fr_FR.UTF-8");
    EXPECT_EQ(JSONValue(2.5).encode(), "2.5");
    EXPECT_EQ(*JSONValue::parse("2.5").numberValue(), 2.5);
    // The locale belongs to the whole process, so leaving it changed could affect later tests. The
    // checks above are EXPECT, which does not return early, so a failed one still gets here.
    std::setlocale(LC_NUMERIC, saved.c_str());
}

// Catches ids and nanosecond stamps beyond 2^53 being rounded on their way through.
TEST(JSONValueNumbers, IntegersBeyond2To53ReadAndWriteExactly) {
    // The list reaches both ends of the signed 64-bit range and the unsigned maximum, 2^64 - 1,
    // which fits no signed integer.
    const char* texts[] = {"9007199254740993", "-9007199254740993", "18446744073709551615",
                           "9223372036854775807", "-9223372036854775808"};
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        EXPECT_EQ(JSONValue::parse(text).encode(), text);
    }
    EXPECT_EQ(JSONValue::parse("9007199254740993").intValue(), 9007199254740993LL);
    EXPECT_EQ(JSONValue(std::int64_t{9007199254740993}).encode(), "9007199254740993");
    EXPECT_EQ(JSONValue(std::uint64_t{18446744073709551615ULL}).uint64Value(), 18446744073709551615ULL);
}

TEST(JSONValueNumbers, NaNAndInfinityAreEncodingErrors) {
    const double bad[] = {std::nan(""), std::numeric_limits<double>::infinity(),
                          -std::numeric_limits<double>::infinity()};
    for (double value : bad) {
        // The bad number is two levels down, so the error has to come up from inside a list within
        // an object.
        JSONValue nested = JSONValue::object({{"a", JSONValue::array({1, value})}});
        EXPECT_THROW(nested.encode(), JSONEncodingError);
        // jsonString does not throw: the whole text becomes null, not just the element that could
        // not be written.
        EXPECT_EQ(nested.jsonString(), "null");
        EXPECT_EQ(nested.jsonString(true), "null");
    }
}

TEST(JSONValueAccess, IntValueOnlyWhenExact) {
    EXPECT_EQ(JSONValue(-0.0).intValue(), 0);
    EXPECT_EQ(JSONValue(42.0).intValue(), 42);
    // -2^63 is exactly representable as a double and is the smallest 64-bit integer. Its positive
    // counterpart, 2^63, is one past the largest and appears in the absent list below.
    EXPECT_EQ(JSONValue(-9223372036854775808.0).intValue(), INT64_MIN);
    const JSONValue absent[] = {JSONValue(3.5), JSONValue(std::nan("")),          JSONValue(1e19),
                                JSONValue("3"), JSONValue(9223372036854775808.0), JSONValue(true),
                                JSONValue()};
    for (const auto& value : absent) {
        // The label uses jsonString because encode would throw for the NaN row.
        SCOPED_TRACE(value.jsonString());
        EXPECT_FALSE(value.intValue().has_value());
    }
}

TEST(JSONValueAccess, ReadingKeepsCasesApart) {
    EXPECT_EQ(JSONValue::parse("true").kind(), JSONValue::Kind::boolean);
    EXPECT_EQ(JSONValue::parse("1").kind(), JSONValue::Kind::number);
    EXPECT_EQ(JSONValue::parse("1").numberValue(), 1.0);
    // Numbers and booleans are not converted into each other: 1 does not read as true, nor true as
    // 1.
    EXPECT_FALSE(JSONValue::parse("1").boolValue().has_value());
    EXPECT_FALSE(JSONValue::parse("true").numberValue().has_value());
    EXPECT_EQ(JSONValue::parse("[]"), JSONValue(JSONValue::Array{}));
    EXPECT_EQ(JSONValue::parse("{}"), JSONValue(JSONValue::Object{}));
    EXPECT_TRUE(JSONValue::parse("null").isNull());
}

TEST(JSONValueAccess, SubscriptAndSetting) {
    JSONValue object = JSONValue::object({{"a", 1}, {"b", "x"}});
    // ASSERT stops the test here on a null pointer, which the next line would otherwise
    // dereference.
    ASSERT_NE(object.get("a"), nullptr);
    EXPECT_EQ(*object.get("a"), JSONValue(1));
    EXPECT_EQ(object.get("missing"), nullptr);
    EXPECT_EQ(JSONValue::array({1}).get("a"), nullptr);

    JSONValue changed = object.setting("c", JSONValue(true));
    EXPECT_EQ(changed, JSONValue::object({{"a", 1}, {"b", "x"}, {"c", true}}));
    EXPECT_EQ(object.get("c"), nullptr) << "setting must not modify the receiver";
    // Setting a key to nullopt removes it, and for a key that is not there the result equals the
    // receiver.
    EXPECT_EQ(object.setting("a", std::nullopt), JSONValue::object({{"b", "x"}}));
    EXPECT_EQ(object.setting("zz", std::nullopt), object);

    JSONValue array = JSONValue::array({1, 2});
    // An array has no keys, so setting one gives back an equal array and raises no error.
    EXPECT_EQ(array.setting("a", JSONValue(1)), array);
}

TEST(JSONValueBuild, RepeatedKeyLastWinsAndOptionalsGiveNull) {
    EXPECT_EQ(JSONValue::object({{"k", 1}, {"k", 2}}), JSONValue::object({{"k", 2}}));
    EXPECT_TRUE(JSONValue(std::optional<std::string>()).isNull());
    EXPECT_TRUE(JSONValue(std::optional<double>()).isNull());
    EXPECT_EQ(JSONValue(std::optional<std::string>("x")), JSONValue("x"));
}

// Catches equality and hashing disagreeing: equal values must hash alike.
TEST(JSONValueEquality, EqualValuesHashAlike) {
    struct Pair {
        JSONValue a, b;
    };
    // Each pair reaches the same value by a different route: another number type, another sign of
    // zero, another Unicode composition, another key order. Whatever equality ignores, the hash
    // must ignore too, or lookups in unordered containers would miss.
    const Pair equal[] = {
        {JSONValue(1), JSONValue(1.0)},
        {JSONValue(0.0), JSONValue(-0.0)},
        {JSONValue("caf\u00e9"), JSONValue("cafe\u0301")},  // canonically equivalent
        {JSONValue::parse(R"({"a":1,"b":[true,null]})"),
         JSONValue::object({{"b", JSONValue::array({true, nullptr})}, {"a", 1}})},
        {JSONValue::parse("9007199254740993"), JSONValue::parse("9007199254740992")},  // same double
    };
    for (const auto& pair : equal) {
        SCOPED_TRACE(pair.a.jsonString() + " vs " + pair.b.jsonString());
        EXPECT_EQ(pair.a, pair.b);
        EXPECT_EQ(pair.a.hash(), pair.b.hash());
    }
    // NaN differs even from itself, as in plain floating-point comparison.
    const Pair unequal[] = {
        {JSONValue(true), JSONValue(1)},
        {JSONValue(), JSONValue(false)},
        {JSONValue("a"), JSONValue("A")},
        {JSONValue::array({1, 2}), JSONValue::array({2, 1})},
        {JSONValue::array({1}), JSONValue::array({1, 1})},
        {JSONValue::object({{"a", 1}}), JSONValue::object({{"a", 1}, {"b", 1}})},
        {JSONValue(std::nan("")), JSONValue(std::nan(""))},
    };
    for (const auto& pair : unequal) {
        SCOPED_TRACE(pair.a.jsonString() + " vs " + pair.b.jsonString());
        // Only equality is checked here, since unequal values are allowed to share a hash.
        EXPECT_FALSE(pair.a == pair.b);
    }
    std::unordered_set<JSONValue> set{JSONValue(1), JSONValue(1.0), JSONValue(true), JSONValue("1")};
    // 1 and 1.0 collapse into one entry, while true and the string "1" stay apart, which leaves
    // three.
    EXPECT_EQ(set.size(), 3u);
}

TEST(JSONValueText, SortedKeysUnescapedSlashesAndUTF8) {
    // The keys are given as z, a, m so that the sorted output cannot come from insertion order.
    JSONValue value =
        JSONValue::object({{"z", "a/b"}, {"a", "\u00e9\U0001F600"}, {"m", "tab\tquote\"nl\n\x01"}});
    EXPECT_EQ(value.encode(),
              "{\"a\":\"\u00e9\U0001F600\",\"m\":\"tab\\tquote\\\"nl\\n\\u0001\",\"z\":\"a/b\"}");
    EXPECT_EQ(JSONValue::parse(value.encode()), value);
}

TEST(JSONValueText, PrettyIsIndentedAndCompactHasNoLineBreaks) {
    JSONValue value =
        JSONValue::object({{"b", JSONValue::array({1, JSONValue::object({})})}, {"a", JSONValue::Array{}}});
    // Empty lists and objects stay on one line, and a space stands on both sides of the colon.
    EXPECT_EQ(value.encode(true), "{\n  \"a\" : [],\n  \"b\" : [\n    1,\n    {}\n  ]\n}");
    EXPECT_EQ(value.encode(false).find('\n'), std::string::npos);
    EXPECT_EQ(JSONValue::parse(value.encode(true)), value);
}

// Catches invalid bytes reaching the wire: they become U+FFFD instead of broken JSON.
TEST(JSONValueText, InvalidUTF8IsReplacedOnWriting) {
    // The literal is split because b is a hex digit and would otherwise be read as part of the
    // \xff escape.
    EXPECT_EQ(JSONValue(std::string("a\xff"
                                    "b"))
                  .encode(),
              "\"a\xEF\xBF\xBD"
              "b\"");
    // A lead byte with nothing after it, so the writer must also cope with a sequence cut off by
    // the end of the string.
    EXPECT_NO_THROW(JSONValue::parse(JSONValue(std::string("\xc3")).encode()));
}

TEST(JSONValueParse, RejectsWhatIsNotOneJSONValue) {
    // The list mixes cut-off text, wrong punctuation, an invalid byte, trailing content and 1e400,
    // which is well-formed but too large for a double.
    const char* bad[] = {"",    "{",        "[1,]", "{\"a\" 1}", "nul",       "1 2",
                         "'x'", "\"\xff\"", "NaN",  "1e400",     "{\"a\":1}x"};
    for (const char* text : bad) {
        SCOPED_TRACE(text);
        EXPECT_THROW(JSONValue::parse(text), JSONDecodingError);
    }
}

// Catches a stack overflow on hostile nesting: deep input is refused, not recursed into.
TEST(JSONValueParse, RefusesExcessiveNesting) {
    // 500 levels must still parse, so the depth limit cannot be lowered below that without failing
    // here.
    EXPECT_NO_THROW(JSONValue::parse(std::string(500, '[') + std::string(500, ']')));
    EXPECT_THROW(JSONValue::parse(std::string(100000, '[') + std::string(100000, ']')), JSONDecodingError);
}

}  // namespace
