#pragma once
// How eagerly the camera zooms. Each preset carries the largest zoom it allows, how much of the canvas
// a zoomed element should fill, and how slowly the camera moves. Encoded as its raw text.

#include <array>
#include <optional>
#include <string_view>

#include "DemoCore/json/JSONCoding.h"

namespace clipmoor {

class ZoomPreset {
  public:
    // `default` is spelt `standard` in code; its text is still "default".
    enum Value : unsigned char { subtle, standard, punchy, off };

    constexpr ZoomPreset(Value value = standard) : value_(value) {}
    constexpr operator Value() const { return value_; }

    // Every preset, in the order they are listed to people.
    static const std::array<ZoomPreset, 4> allCases;
    // The preset of a raw text, matched exactly ("Default" is not a preset).
    static std::optional<ZoomPreset> fromRawValue(std::string_view raw);
    std::string_view rawValue() const;

    // The largest content-relative zoom the planner may choose; desktop means a Mac target.
    double maxZoom(bool desktop) const;
    // The fraction of the canvas a zoomed focus rect (with its padding) should fill.
    double fill() const;
    // Multiplier of every camera move's duration (larger is slower).
    double pace() const;

  private:
    Value value_;
};

inline constexpr std::array<ZoomPreset, 4> ZoomPreset::allCases{subtle, standard, punchy, off};

namespace json {
template <>
struct Coder<ZoomPreset> {
    static JSONValue encode(const ZoomPreset& preset);
    static ZoomPreset decode(const JSONValue& value, const CodingPath& path);
};
}  // namespace json

}  // namespace clipmoor
