#pragma once
// render.json's hidden regions: boxes hidden by hand (`redact`) and the automatic hiding of private
// text (`redact_auto`) with the regions its last scan found. The text itself is never stored.

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "DemoCore/geometry/Geometry.h"
#include "DemoCore/json/JSONCoding.h"

namespace clipmoor {

enum class SensitiveKind { email, phone, card, apiKey };
inline constexpr std::array<SensitiveKind, 4> allSensitiveKinds{SensitiveKind::email, SensitiveKind::phone,
                                                                SensitiveKind::card, SensitiveKind::apiKey};

struct RedactRegion {
    enum class Style { blur, pixelate, solid };
    static constexpr std::array<Style, 3> allStyles{Style::blur, Style::pixelate, Style::solid};

    Rect rect;
    std::optional<double> fromMs;
    std::optional<double> toMs;
    std::optional<Style> style;

    // Both ends belong to the region; an absent end is open; a NaN time is never active.
    bool isActive(double atMs) const;

    bool operator==(const RedactRegion&) const = default;

    static auto jsonFields() {
        return std::tuple{
            json::field("rect", &RedactRegion::rect), json::field("from_ms", &RedactRegion::fromMs),
            json::field("to_ms", &RedactRegion::toMs), json::field("style", &RedactRegion::style)};
    }
};

struct AutoRedact {
    static constexpr std::int64_t currentScanVersion = 1;

    struct Found {
        SensitiveKind kind = SensitiveKind::email;
        Rect rect;
        double fromMs = 0;
        double toMs = 0;

        bool operator==(const Found&) const = default;

        static auto jsonFields() {
            return std::tuple{json::field("kind", &Found::kind), json::field("rect", &Found::rect),
                              json::field("from_ms", &Found::fromMs), json::field("to_ms", &Found::toMs)};
        }
    };

    std::vector<SensitiveKind> kinds;
    std::optional<RedactRegion::Style> style;
    std::optional<std::vector<Found>> found;
    std::optional<std::int64_t> scanVersion;

    // True until a scan of the current version has stored its result (an empty result included).
    bool needsScan() const { return !found || !scanVersion || *scanVersion != currentScanVersion; }
    // The found regions of the listed kinds, in scan order, with this record's style.
    std::vector<RedactRegion> regions() const;

    bool operator==(const AutoRedact&) const = default;

    static auto jsonFields() {
        return std::tuple{json::field("kinds", &AutoRedact::kinds), json::field("style", &AutoRedact::style),
                          json::field("found", &AutoRedact::found),
                          json::field("scan_version", &AutoRedact::scanVersion)};
    }
};

}  // namespace clipmoor

namespace clipmoor::json {

template <>
struct EnumStrings<SensitiveKind> {
    static constexpr std::array<std::pair<SensitiveKind, std::string_view>, 4> values{
        {{SensitiveKind::email, "email"},
         {SensitiveKind::phone, "phone"},
         {SensitiveKind::card, "card"},
         {SensitiveKind::apiKey, "api_key"}}};
};

template <>
struct EnumStrings<RedactRegion::Style> {
    using S = RedactRegion::Style;
    static constexpr std::array<std::pair<S, std::string_view>, 3> values{
        {{S::blur, "blur"}, {S::pixelate, "pixelate"}, {S::solid, "solid"}}};
};

}  // namespace clipmoor::json
