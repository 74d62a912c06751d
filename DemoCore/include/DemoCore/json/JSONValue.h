#pragma once
// The one dynamic JSON value of the system: tool arguments and results, error details, IPC
// payloads and JSON-RPC lines all travel in it.

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace clipmoor {

// A value cannot be written as JSON text (a NaN or an infinite number).
class JSONEncodingError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Text that is not one valid JSON value, or a value that does not have a record's shape.
class JSONDecodingError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

class JSONValue {
  public:
    // Declaration order matters: it is the case number fed to the hash.
    enum class Kind : std::uint8_t { null, boolean, number, string, array, object };
    using Array = std::vector<JSONValue>;
    using Object = std::map<std::string, JSONValue, std::less<>>;

    // A number is a double. An integer whose magnitude reaches 2^53 also keeps its exact value, so
    // that ids and nanosecond stamps read from text are written back unchanged; equality and
    // hashing still compare the doubles.
    struct Number {
        double value = 0;
        enum class Exact : std::uint8_t { none, signedInt, unsignedInt } exact = Exact::none;
        std::uint64_t bits = 0;  // the exact integer, as int64 or uint64 according to `exact`
    };

    JSONValue() noexcept = default;
    JSONValue(std::nullptr_t) noexcept {}
    JSONValue(bool value) : storage_(value) {}
    JSONValue(double value) : storage_(Number{value}) {}
    JSONValue(float value) : storage_(Number{static_cast<double>(value)}) {}
    template <class I>
    requires(std::is_integral_v<I> && !std::is_same_v<I, bool> && !std::is_same_v<I, char>) JSONValue(I value)
        : storage_(integerNumber(value)) {}
    JSONValue(std::string value) : storage_(std::move(value)) {}
    JSONValue(std::string_view value) : storage_(std::string(value)) {}
    JSONValue(const char* value) : storage_(std::string(value)) {}
    JSONValue(Array value) : storage_(std::move(value)) {}
    JSONValue(Object value) : storage_(std::move(value)) {}
    // An absent text or double gives null.
    JSONValue(const std::optional<std::string>& value);
    JSONValue(std::optional<double> value);

    // Builds an object from key/value pairs; when a key repeats, the last pair wins.
    static JSONValue object(std::initializer_list<std::pair<std::string, JSONValue>> members);
    static JSONValue array(std::initializer_list<JSONValue> elements);

    Kind kind() const noexcept { return static_cast<Kind>(storage_.index()); }
    bool isNull() const noexcept { return kind() == Kind::null; }

    // Access: absent (nullptr / nullopt) when the case does not match.
    const JSONValue* get(std::string_view key) const;
    std::optional<bool> boolValue() const;
    std::optional<double> numberValue() const;
    // The number as a signed 64-bit integer, only when it converts exactly.
    std::optional<std::int64_t> intValue() const;
    // The number as an unsigned 64-bit integer, only when it converts exactly.
    std::optional<std::uint64_t> uint64Value() const;
    std::optional<std::string> stringValue() const;
    const std::string* asString() const { return std::get_if<std::string>(&storage_); }
    const Array* asArray() const { return std::get_if<Array>(&storage_); }
    const Object* asObject() const { return std::get_if<Object>(&storage_); }
    Array* asArray() { return std::get_if<Array>(&storage_); }
    Object* asObject() { return std::get_if<Object>(&storage_); }
    const Number* asNumber() const { return std::get_if<Number>(&storage_); }

    // A copy of an object with the key set, or removed when the value is absent; any other case
    // is returned unchanged.
    JSONValue setting(std::string_view key, std::optional<JSONValue> value) const;

    // JSON text with sorted keys and unescaped slashes; compact (one line) unless pretty.
    // Throws JSONEncodingError when a number is NaN or infinite.
    std::string encode(bool pretty = false) const;
    // Like encode, but never fails: a value that cannot be written gives the text "null".
    std::string jsonString(bool pretty = false) const;

    // Reads one JSON value from text; throws JSONDecodingError on anything else.
    static JSONValue parse(std::string_view text);

    friend bool operator==(const JSONValue& a, const JSONValue& b);
    std::size_t hash() const;

  private:
    template <class I>
    static Number integerNumber(I value) {
        Number n{static_cast<double>(value)};
        constexpr std::uint64_t limit = std::uint64_t{1} << 53;
        if constexpr (std::is_signed_v<I>) {
            auto wide = static_cast<std::int64_t>(value);
            if (wide >= static_cast<std::int64_t>(limit) || wide <= -static_cast<std::int64_t>(limit)) {
                n.exact = Number::Exact::signedInt;
                n.bits = static_cast<std::uint64_t>(wide);
            }
        } else {
            auto wide = static_cast<std::uint64_t>(value);
            if (wide >= limit) {
                n.exact = Number::Exact::unsignedInt;
                n.bits = wide;
            }
        }
        return n;
    }

    std::variant<std::monostate, bool, Number, std::string, Array, Object> storage_;
};

}  // namespace clipmoor

template <>
struct std::hash<clipmoor::JSONValue> {
    std::size_t operator()(const clipmoor::JSONValue& value) const { return value.hash(); }
};
