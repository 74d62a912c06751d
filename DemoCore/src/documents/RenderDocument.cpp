/*
 * Derives text identities for speed segments and zoom blocks, merges manual with automatic
 * redaction regions, and converts zoom blocks to and from JSON. The identities are computed from
 * the current field values on each call, so changing a time or a step can change them. Encoding
 * rounds the zoom center, so a decoded block may differ slightly from the one encoded.
 */
#include "DemoCore/documents/RenderDocument.h"

#include <cmath>

namespace clipmoor {
namespace {

// Truncated toward zero; a time no 64-bit integer holds gets a text no valid identity can take.
std::string truncatedText(double value) {
    double truncated = std::trunc(value);
    // The bounds are uneven because -2^63 fits in a signed 64-bit integer while 2^63 does not;
    // casting a value outside them, or NaN, would be undefined.
    if (!std::isfinite(truncated) || truncated < -9223372036854775808.0 ||
        truncated >= 9223372036854775808.0) {
        return "invalid";
    }
    return std::to_string(static_cast<std::int64_t>(truncated));
}

}  // namespace

std::string SpeedSegment::id() const {
    return truncatedText(fromMs) + "-" + truncatedText(toMs);
}

std::string ZoomBlock::id() const {
    // A block without a step uses -1, so a start of 500.7 gives "500--1".
    return truncatedText(startMs) + "-" + std::to_string(step.value_or(-1));
}

RenderDocument RenderDocument::defaultFor(std::string takeId) {
    RenderDocument document;
    document.takeId = std::move(takeId);
    document.pacing = "smart";
    return document;
}

std::optional<std::vector<RedactRegion>> RenderDocument::redactionRegions() const {
    // Manual regions come first and automatic ones follow; overlaps and duplicates are kept.
    std::vector<RedactRegion> regions = redact.value_or(std::vector<RedactRegion>{});
    if (redactAuto) {
        auto automatic = redactAuto->regions();
        regions.insert(regions.end(), automatic.begin(), automatic.end());
    }
    // No regions at all is reported as nullopt, so a returned list has at least one entry.
    if (regions.empty())
        return std::nullopt;
    return regions;
}

}  // namespace clipmoor

namespace clipmoor::json {

JSONValue Coder<ZoomBlock>::encode(const ZoomBlock& zoom) {
    JSONValue::Object object;
    object.emplace("start_ms", Coder<double>::encode(zoom.startMs));
    object.emplace("end_ms", Coder<double>::encode(zoom.endMs));
    object.emplace("scale", Coder<double>::encode(zoom.scale));
    object.emplace("center", JSONValue::array({Coder<double>::encode(roundedToPlaces(zoom.center.x, 3)),
                                               Coder<double>::encode(roundedToPlaces(zoom.center.y, 3))}));
    object.emplace("enabled", JSONValue(zoom.enabled));
    if (zoom.step)
        object.emplace("step", JSONValue(*zoom.step));
    return JSONValue(std::move(object));
}

ZoomBlock Coder<ZoomBlock>::decode(const JSONValue& value, const CodingPath& path) {
    const JSONValue::Object* object = value.asObject();
    if (!object)
        throwTypeMismatch(path, "object", value);
    // For optional fields an explicit null counts as absent, which leaves the field at its
    // default.
    auto member = [&](std::string_view key) -> const JSONValue* {
        const JSONValue* found = value.get(key);
        return found && !found->isNull() ? found : nullptr;
    };
    // Only an absent key fails here; a null value is passed on to the decoder of that field.
    auto required = [&](std::string_view key) -> const JSONValue& {
        const JSONValue* found = value.get(key);
        if (!found)
            throw DecodingError(path, "missing key \"" + std::string(key) + "\"");
        return *found;
    };
    ZoomBlock zoom;
    zoom.startMs = Coder<double>::decode(required("start_ms"), path.child("start_ms"));
    zoom.endMs = Coder<double>::decode(required("end_ms"), path.child("end_ms"));
    zoom.scale = Coder<double>::decode(required("scale"), path.child("scale"));
    zoom.center = Coder<Point>::decode(required("center"), path.child("center"));
    if (const JSONValue* enabled = member("enabled"))
        zoom.enabled = Coder<bool>::decode(*enabled, path.child("enabled"));
    if (const JSONValue* step = member("step"))
        zoom.step = Coder<std::int64_t>::decode(*step, path.child("step"));
    return zoom;
}

}  // namespace clipmoor::json
