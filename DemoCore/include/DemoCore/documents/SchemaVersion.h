#pragma once
// The schema number of a JSON document, written as a bare integer.

#include <compare>
#include <cstdint>
#include <functional>

#include "DemoCore/json/JSONCoding.h"

namespace clipmoor {

struct SchemaVersion {
    std::int64_t rawValue = 4;

    static constexpr SchemaVersion current() { return SchemaVersion{4}; }
    // Every schema up to the current one can be read (after migration).
    constexpr bool isSupported() const { return rawValue < 5; }

    auto operator<=>(const SchemaVersion&) const = default;
};

}  // namespace clipmoor

namespace clipmoor::json {

template <>
struct Coder<SchemaVersion> {
    static JSONValue encode(const SchemaVersion& version) { return JSONValue(version.rawValue); }
    static SchemaVersion decode(const JSONValue& value, const CodingPath& path) {
        return SchemaVersion{Coder<std::int64_t>::decode(value, path)};
    }
};

}  // namespace clipmoor::json

template <>
struct std::hash<clipmoor::SchemaVersion> {
    std::size_t operator()(const clipmoor::SchemaVersion& v) const noexcept {
        return std::hash<std::int64_t>{}(v.rawValue);
    }
};
