/*
 * Keeps the limits, fill and pace of the zoom presets in one table, which the accessors and the
 * JSON coder read through rowOf and fromRawValue.
 */
#include "CameraPath/ZoomPreset.h"

#include <string>

namespace clipmoor {
namespace {

struct Row {
    ZoomPreset::Value value;
    std::string_view raw;
    double maxZoomMobile;
    double maxZoomDesktop;
    double fill;
    double pace;
};

// Keep standard second, because rowOf falls back to that index. Its raw value is "default", not
// "standard".
constexpr std::array<Row, 4> rows{{
    {ZoomPreset::subtle, "subtle", 1.5, 1.8, 0.55, 1.15},
    {ZoomPreset::standard, "default", 1.8, 2.5, 0.7, 1.0},
    {ZoomPreset::punchy, "punchy", 2.2, 2.8, 0.8, 0.85},
    {ZoomPreset::off, "off", 1.0, 1.0, 0.7, 1.0},
}};

const Row& rowOf(ZoomPreset preset) {
    for (const auto& row : rows) {
        if (row.value == preset)
            return row;
    }
    return rows[1];
}

}  // namespace

// The match is exact: "Default" and " default" give nothing.
std::optional<ZoomPreset> ZoomPreset::fromRawValue(std::string_view raw) {
    for (const auto& row : rows) {
        if (row.raw == raw)
            return ZoomPreset(row.value);
    }
    return std::nullopt;
}

std::string_view ZoomPreset::rawValue() const {
    return rowOf(*this).raw;
}

// The largest zoom the planner may ask for before rounding down to a ladder level.
double ZoomPreset::maxZoom(bool desktop) const {
    const Row& row = rowOf(*this);
    return desktop ? row.maxZoomDesktop : row.maxZoomMobile;
}

double ZoomPreset::fill() const {
    return rowOf(*this).fill;
}

double ZoomPreset::pace() const {
    return rowOf(*this).pace;
}

namespace json {

JSONValue Coder<ZoomPreset>::encode(const ZoomPreset& preset) {
    return JSONValue(std::string(preset.rawValue()));
}

// A value that is not a string and an unknown name fail with different errors, both carrying the
// path.
ZoomPreset Coder<ZoomPreset>::decode(const JSONValue& value, const CodingPath& path) {
    const std::string* text = value.asString();
    if (!text)
        throwTypeMismatch(path, "string", value);
    if (auto preset = ZoomPreset::fromRawValue(*text))
        return *preset;
    throw DecodingError(path, "cannot be \"" + *text + "\"");
}

}  // namespace json
}  // namespace clipmoor
