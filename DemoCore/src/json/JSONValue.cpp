/*
 * Implements the JSON value: building it, reading it as a C++ type, copying it with one member
 * changed, comparing and hashing. Accessors answer with nullopt or a null pointer when the kind
 * does not match. A number holds a double and sometimes an exact integer in `bits`; the integer
 * accessors prefer the exact form, while equality and hashing look only at the double. Equality
 * and hashing must change together, since equal values have to hash alike.
 */
#include "DemoCore/json/JSONValue.h"

#include <charconv>
#include <cmath>
#include <cstring>

#include "DemoCore/text/UnicodeText.h"

namespace clipmoor {

JSONValue::JSONValue(const std::optional<std::string>& value) {
    if (value)
        storage_ = *value;
}

JSONValue::JSONValue(std::optional<double> value) {
    if (value)
        storage_ = Number{*value};
}

// Members are inserted in turn, so a key listed twice keeps its last value.
JSONValue JSONValue::object(std::initializer_list<std::pair<std::string, JSONValue>> members) {
    Object object;
    for (const auto& [key, value] : members)
        object.insert_or_assign(key, value);
    return JSONValue(std::move(object));
}

JSONValue JSONValue::array(std::initializer_list<JSONValue> elements) {
    return JSONValue(Array(elements));
}

const JSONValue* JSONValue::get(std::string_view key) const {
    const Object* object = asObject();
    if (!object)
        return nullptr;
    auto found = object->find(key);
    return found == object->end() ? nullptr : &found->second;
}

std::optional<bool> JSONValue::boolValue() const {
    if (const bool* value = std::get_if<bool>(&storage_))
        return *value;
    return std::nullopt;
}

std::optional<double> JSONValue::numberValue() const {
    if (const Number* number = asNumber())
        return number->value;
    return std::nullopt;
}

std::optional<std::int64_t> JSONValue::intValue() const {
    const Number* number = asNumber();
    if (!number)
        return std::nullopt;
    // The exact bits come first because the double beside them may be rounded: 2^53 + 1 has no
    // double of its own.
    switch (number->exact) {
        case Number::Exact::signedInt:
            return static_cast<std::int64_t>(number->bits);
        case Number::Exact::unsignedInt:
            // A larger value is refused, as the cast would turn it negative.
            if (number->bits <= static_cast<std::uint64_t>(INT64_MAX))
                return static_cast<std::int64_t>(number->bits);
            return std::nullopt;
        case Number::Exact::none:
            break;
    }
    double value = number->value;
    // 2^63 itself is outside the range; -2^63 is inside.
    if (!std::isfinite(value) || value != std::trunc(value) || value >= 9223372036854775808.0 ||
        value < -9223372036854775808.0) {
        return std::nullopt;
    }
    return static_cast<std::int64_t>(value);
}

std::optional<std::uint64_t> JSONValue::uint64Value() const {
    const Number* number = asNumber();
    if (!number)
        return std::nullopt;
    switch (number->exact) {
        case Number::Exact::unsignedInt:
            return number->bits;
        case Number::Exact::signedInt:
            // Signed integers are stored as their two's complement bits, so casting back recovers
            // the sign. Without this test -1 would come out as 2^64 - 1.
            if (static_cast<std::int64_t>(number->bits) >= 0)
                return number->bits;
            return std::nullopt;
        case Number::Exact::none:
            break;
    }
    double value = number->value;
    // Fractions such as 1.5 are refused, not truncated. The bounds also keep the cast defined,
    // since converting a double outside the target's range is undefined behaviour; 2^64 is the
    // first double too large. Negative zero passes and gives 0.
    if (!std::isfinite(value) || value != std::trunc(value) || value < 0 || value >= 18446744073709551616.0) {
        return std::nullopt;
    }
    return static_cast<std::uint64_t>(value);
}

std::optional<std::string> JSONValue::stringValue() const {
    if (const std::string* text = asString())
        return *text;
    return std::nullopt;
}

// Works on a copy and leaves this value as it was. Passing nullopt removes the key, whereas a
// JSONValue holding null stores a null member. For anything but an object the result is an
// unchanged copy.
JSONValue JSONValue::setting(std::string_view key, std::optional<JSONValue> value) const {
    const Object* object = asObject();
    if (!object)
        return *this;
    Object copy = *object;
    if (value) {
        copy.insert_or_assign(std::string(key), std::move(*value));
    } else {
        auto found = copy.find(key);
        if (found != copy.end())
            copy.erase(found);
    }
    return JSONValue(std::move(copy));
}

// MARK: equality and hashing

bool operator==(const JSONValue& a, const JSONValue& b) {
    if (a.kind() != b.kind())
        return false;
    switch (a.kind()) {
        case JSONValue::Kind::null:
            return true;
        case JSONValue::Kind::boolean:
            return *a.boolValue() == *b.boolValue();
        case JSONValue::Kind::number:
            // The exact integers play no part, so two of them that round to the same double
            // compare equal. NaN does not equal itself.
            return a.asNumber()->value == b.asNumber()->value;
        case JSONValue::Kind::string:
            return unicode::canonicallyEqual(*a.asString(), *b.asString());
        case JSONValue::Kind::array:
            return *a.asArray() == *b.asArray();
        case JSONValue::Kind::object: {
            const auto& x = *a.asObject();
            const auto& y = *b.asObject();
            if (x.size() != y.size())
                return false;
            // With equal sizes and unique keys, finding the members of x in y is enough, and no
            // pass the other way is needed.
            for (const auto& [key, value] : x) {
                auto found = y.find(key);
                if (found == y.end() || !(found->second == value))
                    return false;
            }
            return true;
        }
    }
    return false;
}

namespace {

constexpr std::uint64_t fnvPrime = 0x100000001b3ULL;

std::uint64_t mix(std::uint64_t h, std::uint64_t value) {
    // splitmix64 finaliser over the combination keeps nearby inputs apart.
    h ^= value + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
    h ^= h >> 30;
    h *= 0xbf58476d1ce4e5b9ULL;
    h ^= h >> 27;
    h *= 0x94d049bb133111ebULL;
    h ^= h >> 31;
    return h;
}

// This is FNV-1a, which xors each byte in before multiplying. Reading the bytes as unsigned keeps
// the result independent of whether char is signed.
std::uint64_t hashBytes(std::string_view text) {
    std::uint64_t h = 0xcbf29ce484222325ULL;
    for (unsigned char c : text)
        h = (h ^ c) * fnvPrime;
    return h;
}

std::uint64_t hashValue(const JSONValue& value) {
    // Starting from the kind keeps null, false and the number 0 apart, though each of them mixes
    // in a zero.
    std::uint64_t h = static_cast<std::uint64_t>(value.kind());
    switch (value.kind()) {
        case JSONValue::Kind::null:
            return mix(h, 0);
        case JSONValue::Kind::boolean:
            return mix(h, *value.boolValue() ? 1 : 0);
        case JSONValue::Kind::number: {
            double number = value.asNumber()->value;
            if (number == 0)
                number = 0;  // -0 hashes as 0
            std::uint64_t bits;
            static_assert(sizeof bits == sizeof number);
            std::memcpy(&bits, &number, sizeof bits);
            return mix(h, bits);
        }
        case JSONValue::Kind::string:
            // Equality accepts canonically equivalent strings, such as an accented letter stored
            // as one code point or as a letter plus a combining mark, so both must be brought to
            // one form before hashing.
            return mix(h, hashBytes(unicode::normalized(*value.asString())));
        case JSONValue::Kind::array: {
            const auto& array = *value.asArray();
            h = mix(h, array.size());
            for (const auto& element : array)
                h = mix(h, hashValue(element));
            return h;
        }
        case JSONValue::Kind::object: {
            std::uint64_t combined = 0;
            for (const auto& [key, member] : *value.asObject()) {
                // XOR makes the order of the members irrelevant, as it is to equality. Mixing each
                // key with its own value first means that exchanging the values of two keys still
                // changes the hash.
                combined ^= mix(hashBytes(unicode::normalized(key)), hashValue(member));
            }
            return mix(h, combined);
        }
    }
    return h;
}

}  // namespace

std::size_t JSONValue::hash() const {
    return static_cast<std::size_t>(hashValue(*this));
}

}  // namespace clipmoor
