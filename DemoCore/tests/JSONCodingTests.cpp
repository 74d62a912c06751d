/*
 * Checks the layer that turns C++ records into JSON and back, using two small records and an enum
 * declared here. Each record lists its members in jsonFields, and the enum gets its spellings from
 * a specialization of EnumStrings, which is all the coder needs to know about them. The tests
 * follow a record through a full round trip, then through documents with missing, mistyped or
 * out-of-range values. For failures they check the reported path and value as well as the throw,
 * since that is what locates the fault in a document.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "DemoCore/geometry/Geometry.h"
#include "DemoCore/json/JSONCoding.h"

namespace clipmoor {
namespace {

enum class Mood { calm, busy };

// The nested record: name is required, while weight may be absent. It gives the tests a list
// element whose faults need a path such as items[0].name.
struct Inner {
    std::string name;
    std::optional<double> weight;
    static auto jsonFields() {
        return std::tuple{json::field("name", &Inner::name), json::field("weight", &Inner::weight)};
    }
    friend bool operator==(const Inner&, const Inner&) = default;
};

// Covers one member of each kind the coder treats differently: a 64-bit integer, an enum, a list
// of records, optionals, free-form JSON and a field with a default.
struct Sample {
    std::int64_t t0HostNs = 0;
    Mood mood = Mood::calm;
    std::vector<Inner> items;
    std::optional<std::vector<int>> tags;
    std::optional<JSONValue> extra;
    int retries = 0;
    // The third argument for retries is the value used when the key is missing. It is 3 while the
    // member initializer is 0, so a test can tell which of the two was applied.
    static auto jsonFields() {
        return std::tuple{
            json::field("t0_host_ns", &Sample::t0HostNs), json::field("mood", &Sample::mood),
            json::field("items", &Sample::items),         json::field("tags", &Sample::tags),
            json::field("extra", &Sample::extra),         json::field("retries", &Sample::retries, 3)};
    }
    friend bool operator==(const Sample&, const Sample&) = default;
};

}  // namespace

namespace json {
// A specialization has to sit in the namespace of its template, so the unnamed namespace is closed
// above and reopened below. It must also come before the first use that encodes or decodes a Mood.
template <>
struct EnumStrings<Mood> {
    static constexpr std::array<std::pair<Mood, std::string_view>, 2> values{
        {{Mood::calm, "calm"}, {Mood::busy, "busy"}}};
};
}  // namespace json

namespace {

TEST(JSONCoding, RoundTripLeavesAbsentOptionalsOutAndKeepsEmptyLists) {
    // 9007199254740993 is 2^53 + 1, which no double can hold, so a detour through double would
    // change the stamp. The empty tags list and the absent extra sit side by side to show that
    // only the absent one is left out.
    Sample sample{9007199254740993,   Mood::busy,   {{"a", 1.5}, {"b", std::nullopt}},
                  std::vector<int>{}, std::nullopt, 1};
    std::string text = json::encodeText(sample);
    EXPECT_EQ(
        text,
        R"({"items":[{"name":"a","weight":1.5},{"name":"b"}],"mood":"busy","retries":1,"t0_host_ns":9007199254740993,"tags":[]})");
    EXPECT_EQ(json::decodeText<Sample>(text), sample);
}

TEST(JSONCoding, MissingOrNullOptionalReadsAbsentAndDefaultsApply) {
    // The unknown key is there to show that extra members are ignored, and retries is left out so
    // that its default applies.
    auto sample = json::decodeText<Sample>(
        R"({"t0_host_ns":1,"mood":"calm","items":[],"tags":null,"extra":null,"unknown":{"x":1}})");
    EXPECT_FALSE(sample.tags.has_value());
    EXPECT_FALSE(sample.extra.has_value());
    EXPECT_EQ(sample.retries, 3);
}

// Each row is a document that must fail the whole read, with the path of the fault in the message.
TEST(JSONCoding, WrongShapesFailTheWholeRead) {
    struct Case {
        const char* text;
        const char* messagePart;
    };
    // Each row breaks one thing, so the expected message part can only come from that fault.
    // Nested faults carry an index and a key, and a fault in the root itself has no path.
    const Case cases[] = {
        {R"({"mood":"calm","items":[]})", "missing key \"t0_host_ns\""},
        {R"({"t0_host_ns":"1","mood":"calm","items":[]})", "t0_host_ns: expected integer, found string"},
        {R"({"t0_host_ns":1.5,"mood":"calm","items":[]})", "t0_host_ns"},
        {R"({"t0_host_ns":1,"mood":"angry","items":[]})", "mood: cannot be \"angry\""},
        {R"({"t0_host_ns":1,"mood":"calm","items":[{"weight":1}]})", "items[0]: missing key \"name\""},
        {R"({"t0_host_ns":1,"mood":"calm","items":[{"name":null}]})",
         "items[0].name: expected string, found null"},
        {R"({"t0_host_ns":1,"mood":"calm","items":{}})", "items: expected array, found object"},
        {R"({"t0_host_ns":1,"mood":"calm","items":[],"tags":[1,true]})",
         "tags[1]: expected integer, found bool"},
        {R"([1])", "expected object, found array"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        try {
            json::decodeText<Sample>(c.text);
            // Reached only when nothing was thrown; without it, a document that wrongly decodes
            // would pass unnoticed.
            ADD_FAILURE() << "decoded";
        } catch (const json::DecodingError& error) {
            EXPECT_NE(std::string(error.what()).find(c.messagePart), std::string::npos) << error.what();
        }
    }
}

TEST(JSONCoding, IntegersMustFitTheirType) {
    EXPECT_EQ(json::decode<std::int32_t>(JSONValue(2147483647)), 2147483647);
    // One past the largest 32-bit value, so it must throw and not wrap around to a negative
    // number.
    EXPECT_THROW(json::decode<std::int32_t>(JSONValue(2147483648LL)), json::DecodingError);
    EXPECT_THROW(json::decode<std::uint32_t>(JSONValue(-1)), json::DecodingError);
    EXPECT_EQ(json::decode<std::uint64_t>(JSONValue::parse("18446744073709551615")), 18446744073709551615ULL);
    // A number held as a double still reads as an integer when it has no fraction, as 1e3 does.
    EXPECT_EQ(json::decode<std::int64_t>(JSONValue(1e3)), 1000);
}

// Catches a number that reads but cannot be written back (1e308 overflows to infinity when a writer
// rounds it; 1e39 is infinity as a float), and a refusal without the key or the value at fault.
TEST(JSONCoding, NumbersOutOfRangeFailWithTheirKeyAndValue) {
    struct Case {
        const char* text;
        const char* path;
        const char* value;
    };
    // Between 2^53 and 2^54 doubles are 2 apart, so -9007199254740994 is the first double past the
    // limit of -2^53 tested further down.
    const Case cases[] = {
        {R"({"name":"a","weight":1e308})", "weight", "1e+308"},
        {R"({"name":"a","weight":-9007199254740994})", "weight", "-9007199254740994"},
        {R"({"name":"a","weight":[1]})", "weight", "[1]"},
        {R"({"name":7})", "name", "7"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        try {
            json::decodeText<Inner>(c.text);
            ADD_FAILURE() << "decoded";
        } catch (const json::DecodingError& error) {
            EXPECT_EQ(error.path(), c.path);
            EXPECT_EQ(error.valueExcerpt(), c.value);
        }
    }
    // The edge itself reads and writes back; so do floats, whose range is far wider.
    const Inner edge = json::decodeText<Inner>(R"({"name":"a","weight":-9007199254740992})");
    EXPECT_EQ(json::decodeText<Inner>(json::encodeText(edge)), edge);
    // The largest float is about 3.4e38, so 1e39 would turn into infinity.
    EXPECT_THROW(json::decode<float>(JSONValue(1e39)), json::DecodingError);
    // 2^53 is a power of two, so a float holds it exactly even with its 24 bits of precision.
    EXPECT_EQ(json::decode<float>(JSONValue(9007199254740992.0)), 9007199254740992.0f);
    // Geometry arrays are read through the same check.
    try {
        json::decode<Point>(JSONValue::parse("[1, 1e300]"));
        ADD_FAILURE() << "decoded";
    } catch (const json::DecodingError& error) {
        // The array is the root here, so the path is just the index of the second coordinate.
        EXPECT_EQ(error.path(), "[1]");
        EXPECT_EQ(error.valueExcerpt(), "1e+300");
    }
    // A long value is quoted as an excerpt of at most 200 bytes and its length.
    const std::string name(5000, 'x');
    try {
        json::decode<Inner>(JSONValue::object({{"name", JSONValue::array({JSONValue(name)})}}));
        ADD_FAILURE() << "decoded";
    } catch (const json::DecodingError& error) {
        // The full text is 5000 letters plus two brackets and two quotes, 5004 bytes. The excerpt
        // keeps the opening bracket, the quote and 198 letters, which makes 200.
        EXPECT_EQ(error.valueExcerpt(), "[\"" + std::string(198, 'x') + "\u2026 (5004 bytes)");
    }
}

// Catches a record holding NaN being written as null instead of failing.
TEST(JSONCoding, NaNFailsTheEncodingOfARecord) {
    // The NaN sits in an optional that is present, so it must not be mistaken for an absent weight
    // and skipped.
    Inner inner{"x", std::nan("")};
    EXPECT_THROW(json::encode(inner), JSONEncodingError);
}

}  // namespace
}  // namespace clipmoor
