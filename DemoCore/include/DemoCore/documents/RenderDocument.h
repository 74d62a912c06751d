#pragma once
// render.json, a take's saved render settings: every edit decision that turns the raw recording
// into the finished video. Times are raw take milliseconds. Absent and empty lists differ (absent
// `zooms` lets the render core plan them; an empty list means none).

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "DemoCore/documents/Redaction.h"
#include "DemoCore/documents/SchemaVersion.h"
#include "DemoCore/documents/TimeRange.h"
#include "DemoCore/geometry/Geometry.h"
#include "DemoCore/text/SoundText.h"

namespace clipmoor {

struct RenderStyle {
    std::string background = "aurora";
    std::string frame = "auto";
    std::string zoom = "default";
    bool captions = true;
    bool touches = true;
    bool cursor = true;

    bool operator==(const RenderStyle&) const = default;

    // A missing or null key reads as its default; all six are always written.
    static auto jsonFields() {
        return std::tuple{json::field("background", &RenderStyle::background, std::string("aurora")),
                          json::field("frame", &RenderStyle::frame, std::string("auto")),
                          json::field("zoom", &RenderStyle::zoom, std::string("default")),
                          json::field("captions", &RenderStyle::captions, true),
                          json::field("touches", &RenderStyle::touches, true),
                          json::field("cursor", &RenderStyle::cursor, true)};
    }
};

struct RemoveRange {
    std::optional<double> fromMs;
    std::optional<double> toMs;
    std::optional<std::int64_t> step;

    static RemoveRange range(double fromMs, double toMs) { return RemoveRange{fromMs, toMs, std::nullopt}; }
    static RemoveRange wholeStep(std::int64_t step) { return RemoveRange{std::nullopt, std::nullopt, step}; }

    bool operator==(const RemoveRange&) const = default;

    static auto jsonFields() {
        return std::tuple{json::field("from_ms", &RemoveRange::fromMs),
                          json::field("to_ms", &RemoveRange::toMs), json::field("step", &RemoveRange::step)};
    }
};

struct SpeedSegment {
    static constexpr double minimumRate = 0.25;
    static constexpr double maximumRate = 8;

    double fromMs = 0;
    double toMs = 0;
    double rate = 1;

    // "<from>-<to>", each truncated toward zero.
    std::string id() const;

    bool operator==(const SpeedSegment&) const = default;

    static auto jsonFields() {
        return std::tuple{json::field("from_ms", &SpeedSegment::fromMs),
                          json::field("to_ms", &SpeedSegment::toMs),
                          json::field("rate", &SpeedSegment::rate)};
    }
};

// Coded by hand: its centre is written rounded to 0.001, not as a point of the screen.
struct ZoomBlock {
    double startMs = 0;
    double endMs = 0;
    double scale = 1;
    Point center;
    bool enabled = true;
    std::optional<std::int64_t> step;

    // "<start>-<step>", the start truncated toward zero, -1 for a zoom without a step.
    std::string id() const;

    bool operator==(const ZoomBlock&) const = default;
};

struct CaptionEdit {
    std::int64_t step = 0;
    std::optional<std::string> text;
    std::optional<bool> hidden;
    std::optional<CaptionStyle> style;

    bool operator==(const CaptionEdit&) const = default;

    static auto jsonFields() {
        return std::tuple{json::field("step", &CaptionEdit::step), json::field("text", &CaptionEdit::text),
                          json::field("hidden", &CaptionEdit::hidden),
                          json::field("style", &CaptionEdit::style)};
    }
};

struct RenderDocument {
    static constexpr std::array<std::string_view, 2> pacingValues{"smart", "off"};

    SchemaVersion schemaVersion;
    std::string takeId;
    RenderStyle style;
    std::optional<TimeRange> trim;
    std::optional<std::vector<ZoomBlock>> zooms;
    std::vector<CaptionEdit> captions;
    std::optional<std::vector<double>> screenshots;
    std::vector<std::string> presets;
    std::optional<std::string> cut;
    std::optional<std::string> pacing;
    std::optional<std::vector<SpeedSegment>> speed;
    std::optional<std::vector<std::int64_t>> slowMoSteps;
    std::optional<MusicSettings> music;
    std::optional<std::vector<AudioClip>> audio;
    std::optional<CaptionStyle> captionStyle;
    std::optional<std::vector<TextCaption>> texts;
    std::optional<TextCard> titleCard;
    std::optional<TextCard> endCard;
    std::optional<std::vector<RedactRegion>> redact;
    std::optional<AutoRedact> redactAuto;
    std::optional<double> lengthS;
    std::optional<std::vector<RemoveRange>> remove;
    std::string updatedAt;

    // The document of a take that has none yet: default style, no captions or presets, smart pacing,
    // never saved (updated_at "").
    static RenderDocument defaultFor(std::string takeId);

    // The manual boxes, then the automatic regions; absent when there is none.
    std::optional<std::vector<RedactRegion>> redactionRegions() const;

    bool operator==(const RenderDocument&) const = default;

    // `updated_at` follows `presets`: the order in which a missing key is reported.
    static auto jsonFields() {
        return std::tuple{json::field("schema_version", &RenderDocument::schemaVersion),
                          json::field("take_id", &RenderDocument::takeId),
                          json::field("style", &RenderDocument::style),
                          json::field("trim", &RenderDocument::trim),
                          json::field("zooms", &RenderDocument::zooms),
                          json::field("captions", &RenderDocument::captions),
                          json::field("screenshots", &RenderDocument::screenshots),
                          json::field("presets", &RenderDocument::presets),
                          json::field("updated_at", &RenderDocument::updatedAt),
                          json::field("cut", &RenderDocument::cut),
                          json::field("pacing", &RenderDocument::pacing),
                          json::field("speed", &RenderDocument::speed),
                          json::field("slow_mo_steps", &RenderDocument::slowMoSteps),
                          json::field("music", &RenderDocument::music),
                          json::field("audio", &RenderDocument::audio),
                          json::field("caption_style", &RenderDocument::captionStyle),
                          json::field("texts", &RenderDocument::texts),
                          json::field("title_card", &RenderDocument::titleCard),
                          json::field("end_card", &RenderDocument::endCard),
                          json::field("redact", &RenderDocument::redact),
                          json::field("redact_auto", &RenderDocument::redactAuto),
                          json::field("length_s", &RenderDocument::lengthS),
                          json::field("remove", &RenderDocument::remove)};
    }
};

}  // namespace clipmoor

namespace clipmoor::json {

template <>
struct Coder<ZoomBlock> {
    static JSONValue encode(const ZoomBlock& zoom);
    static ZoomBlock decode(const JSONValue& value, const CodingPath& path);
};

}  // namespace clipmoor::json
