#pragma once
// The one typed-record coding layer of documents and channel records.
//
// A record declares its fields once:
//
//     struct FixStep {
//         Action action;
//         std::string text;
//         std::optional<std::string> command;
//         static auto jsonFields() {
//             return std::tuple{json::field("action", &FixStep::action), json::field("text", &FixStep::text),
//                               json::field("command", &FixStep::command)};
//         }
//     };
//
// Rules: an optional field is left out when absent and reads as absent when its key is missing or
// null; a required key that is missing, any value of the wrong type, or a number out of range fails
// the whole read with a json::DecodingError naming the path (and an excerpt of the value); keys a
// record does not declare are ignored; a present empty list is written as []. A field given a
// default reads as that default when missing or null.
//
// Enumerations are coded as strings through a json::EnumStrings<E> specialisation; other types get
// their own json::Coder<T> specialisation (for example geometry written as arrays).

#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "DemoCore/json/JSONCoder.h"
#include "DemoCore/json/JSONValue.h"

namespace clipmoor::json {

// Where in a value the decoder is: a chain of keys and indices on the stack, turned into text only
// when an error is reported.
struct CodingPath {
    const CodingPath* parent = nullptr;
    std::string_view key;
    std::size_t index = 0;
    bool isIndex = false;

    CodingPath child(std::string_view name) const { return CodingPath{this, name, 0, false}; }
    CodingPath element(std::size_t position) const { return CodingPath{this, {}, position, true}; }
    std::string text() const;
};

class DecodingError : public JSONDecodingError {
  public:
    DecodingError(const CodingPath& path, const std::string& problem);
    // With the value at fault, kept as an excerpt for a report of a damaged document.
    DecodingError(const CodingPath& path, const std::string& problem, const JSONValue& value);
    const std::string& path() const { return path_; }
    const std::string& problem() const { return problem_; }
    // The value's JSON text cut to an excerpt; empty when no value is at fault (a missing key).
    const std::string& valueExcerpt() const { return valueExcerpt_; }

  private:
    std::string path_;
    std::string problem_;
    std::string valueExcerpt_;
};

[[noreturn]] void throwTypeMismatch(const CodingPath& path, std::string_view expected,
                                    const JSONValue& found);
std::string_view kindName(JSONValue::Kind kind);

// MARK: enumerations

// Specialise with `static constexpr std::array<std::pair<E, std::string_view>, N> values{...};`
template <class E>
struct EnumStrings;

template <class E>
concept StringEnum = std::is_enum_v<E> && requires {
    EnumStrings<E>::values;
};

template <StringEnum E>
constexpr std::string_view toString(E value) {
    for (const auto& [candidate, text] : EnumStrings<E>::values) {
        if (candidate == value)
            return text;
    }
    return {};
}

template <StringEnum E>
constexpr std::optional<E> enumFromString(std::string_view text) {
    for (const auto& [candidate, name] : EnumStrings<E>::values) {
        if (name == text)
            return candidate;
    }
    return std::nullopt;
}

template <StringEnum E>
struct Coder<E> {
    static JSONValue encode(const E& value) { return JSONValue(std::string(toString(value))); }
    static E decode(const JSONValue& value, const CodingPath& path) {
        const std::string* text = value.asString();
        if (!text)
            throwTypeMismatch(path, "string", value);
        if (auto parsed = enumFromString<E>(*text))
            return *parsed;
        throw DecodingError(path, "cannot be \"" + *text + "\"", value);
    }
};

// MARK: primitives

template <>
struct Coder<JSONValue> {
    static JSONValue encode(const JSONValue& value) { return value; }
    static JSONValue decode(const JSONValue& value, const CodingPath&) { return value; }
};

template <>
struct Coder<bool> {
    static JSONValue encode(bool value) { return JSONValue(value); }
    static bool decode(const JSONValue& value, const CodingPath& path) {
        if (auto b = value.boolValue())
            return *b;
        throwTypeMismatch(path, "bool", value);
    }
};

template <>
struct Coder<std::string> {
    static JSONValue encode(const std::string& value) { return JSONValue(value); }
    static std::string decode(const JSONValue& value, const CodingPath& path) {
        if (const std::string* text = value.asString())
            return *text;
        throwTypeMismatch(path, "string", value);
    }
};

// Doubles must be finite to be written: a NaN fails the encoding of the record.
void requireFinite(double value);

// The largest magnitude a decoded number may have: 2^53, past which a double no longer holds every
// whole number. Writers round values to a tenth or a thousandth, which would overflow to infinity
// near the end of the double range, and no time, size or position this system measures comes near
// it; so a number beyond it is damaged data, refused where it is read, and a record that reads can
// always be written again.
inline constexpr double largestNumber = 9007199254740992.0;

// The number when it is within +-largestNumber; else throws DecodingError at the path.
double numberInRange(double number, const JSONValue& value, const CodingPath& path);

template <class F>
requires std::is_floating_point_v<F>
struct Coder<F> {
    static JSONValue encode(F value) {
        requireFinite(static_cast<double>(value));
        return JSONValue(static_cast<double>(value));
    }
    static F decode(const JSONValue& value, const CodingPath& path) {
        // Within the range, a float holds the value too (FLT_MAX is far beyond 2^53).
        if (auto number = value.numberValue())
            return static_cast<F>(numberInRange(*number, value, path));
        throwTypeMismatch(path, "number", value);
    }
};

// Integers read exactly: a fraction or a value outside the type's range fails.
template <class I>
requires(std::is_integral_v<I> && !std::is_same_v<I, bool>) struct Coder<I> {
    static JSONValue encode(I value) { return JSONValue(value); }
    static I decode(const JSONValue& value, const CodingPath& path) {
        if (!value.asNumber())
            throwTypeMismatch(path, "integer", value);
        if constexpr (std::is_signed_v<I>) {
            auto exact = value.intValue();
            if (exact && *exact >= std::numeric_limits<I>::min() && *exact <= std::numeric_limits<I>::max()) {
                return static_cast<I>(*exact);
            }
        } else {
            auto exact = value.uint64Value();
            if (exact && *exact <= std::numeric_limits<I>::max())
                return static_cast<I>(*exact);
        }
        throw DecodingError(
            path, "the number " + value.jsonString() + " does not fit an integer of this field", value);
    }
};

// MARK: containers

template <class T>
struct Coder<std::vector<T>> {
    static JSONValue encode(const std::vector<T>& values) {
        JSONValue::Array array;
        array.reserve(values.size());
        for (const auto& element : values)
            array.push_back(Coder<T>::encode(element));
        return JSONValue(std::move(array));
    }
    static std::vector<T> decode(const JSONValue& value, const CodingPath& path) {
        const JSONValue::Array* array = value.asArray();
        if (!array)
            throwTypeMismatch(path, "array", value);
        std::vector<T> out;
        out.reserve(array->size());
        for (std::size_t i = 0; i < array->size(); ++i)
            out.push_back(Coder<T>::decode((*array)[i], path.element(i)));
        return out;
    }
};

template <class T>
struct Coder<std::map<std::string, T>> {
    static JSONValue encode(const std::map<std::string, T>& values) {
        JSONValue::Object object;
        for (const auto& [key, element] : values)
            object.emplace(key, Coder<T>::encode(element));
        return JSONValue(std::move(object));
    }
    static std::map<std::string, T> decode(const JSONValue& value, const CodingPath& path) {
        const JSONValue::Object* object = value.asObject();
        if (!object)
            throwTypeMismatch(path, "object", value);
        std::map<std::string, T> out;
        for (const auto& [key, element] : *object)
            out.emplace(key, Coder<T>::decode(element, path.child(key)));
        return out;
    }
};

// A standalone optional (an array element, a top-level value): absent is written as null.
template <class T>
struct Coder<std::optional<T>> {
    static JSONValue encode(const std::optional<T>& value) {
        return value ? Coder<T>::encode(*value) : JSONValue();
    }
    static std::optional<T> decode(const JSONValue& value, const CodingPath& path) {
        if (value.isNull())
            return std::nullopt;
        return Coder<T>::decode(value, path);
    }
};

// MARK: records

template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};

template <class Record, class Member>
struct Field {
    std::string_view key;
    Member Record::*member;
    std::optional<Member> fallback;  // the value of a missing or null key, where a default is named

    void encodeInto(JSONValue::Object& object, const Record& record) const {
        const Member& value = record.*member;
        if constexpr (IsOptional<Member>::value) {
            if (!value)
                return;
            object.insert_or_assign(std::string(key), Coder<typename Member::value_type>::encode(*value));
        } else {
            object.insert_or_assign(std::string(key), Coder<Member>::encode(value));
        }
    }

    void decodeFrom(const JSONValue::Object& object, Record& record, const CodingPath& path) const {
        auto found = object.find(key);
        bool missing = found == object.end() || found->second.isNull();
        if constexpr (IsOptional<Member>::value) {
            if (missing) {
                record.*member = fallback ? *fallback : Member{};
            } else {
                record.*member = Coder<typename Member::value_type>::decode(found->second, path.child(key));
            }
        } else {
            if (missing && fallback) {
                record.*member = *fallback;
            } else if (found == object.end()) {
                throw DecodingError(path, "missing key \"" + std::string(key) + "\"");
            } else {
                record.*member = Coder<Member>::decode(found->second, path.child(key));
            }
        }
    }
};

template <class Record, class Member>
constexpr Field<Record, Member> field(std::string_view key, Member Record::*member) {
    return Field<Record, Member>{key, member, std::nullopt};
}

template <class Record, class Member, class Default>
Field<Record, Member> field(std::string_view key, Member Record::*member, Default fallback) {
    return Field<Record, Member>{key, member, Member(std::move(fallback))};
}

template <class T>
concept Record = requires {
    T::jsonFields();
};

// A record through a field table. A record whose header is widely included keeps its table in its
// .cpp file and its Coder<T> specialisation (declared through JSONCoder.h) calls these.
template <class T, class Fields>
JSONValue encodeFields(const T& record, const Fields& fields) {
    JSONValue::Object object;
    std::apply([&](const auto&... field) { (field.encodeInto(object, record), ...); }, fields);
    return JSONValue(std::move(object));
}

template <class T, class Fields>
T decodeFields(const JSONValue& value, const CodingPath& path, const Fields& fields) {
    const JSONValue::Object* object = value.asObject();
    if (!object)
        throwTypeMismatch(path, "object", value);
    T record{};
    std::apply([&](const auto&... field) { (field.decodeFrom(*object, record, path), ...); }, fields);
    return record;
}

// A record's table is made once: a list of many records (a take's steps) would otherwise make it
// again for every element.
template <Record T>
struct Coder<T> {
    static JSONValue encode(const T& record) { return encodeFields(record, fields()); }
    static T decode(const JSONValue& value, const CodingPath& path) {
        return decodeFields<T>(value, path, fields());
    }

  private:
    static const auto& fields() {
        static const auto table = T::jsonFields();
        return table;
    }
};

// MARK: entry points

// The record's JSON value (JSONValue.init(encoding:)); throws JSONEncodingError for a NaN.
template <class T>
JSONValue encode(const T& value) {
    return Coder<T>::encode(value);
}

// The record read from a value (JSONValue.decode(_:)); throws DecodingError.
template <class T>
T decode(const JSONValue& value) {
    CodingPath root;
    return Coder<T>::decode(value, root);
}

// The record read from JSON text; throws JSONDecodingError (not JSON) or DecodingError (wrong shape).
template <class T>
T decodeText(std::string_view text) {
    return decode<T>(JSONValue::parse(text));
}

// The record's JSON text (sorted keys, unescaped slashes); throws JSONEncodingError.
template <class T>
std::string encodeText(const T& value, bool pretty = false) {
    return encode(value).encode(pretty);
}

}  // namespace clipmoor::json
