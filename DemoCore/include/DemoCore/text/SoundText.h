/*
 * Holds settings as plain value records that move between JSON and memory through each record's
 * jsonFields(), which pairs a key with a pointer to the member that stores it. Optional members
 * keep a value nobody gave apart from one that equals the default, and the merging() methods rely
 * on that to lay a partial record over a fuller one. Times, names and levels are stored as given;
 * a bounded card length comes from a separate call to TextCard.
 */
#pragma once
// render.json's sound and text records: background music with its volume automation, audio clips
// from files, caption looks, free captions and the title and end cards. Reading fills in no
// defaults; the consumers use the named constants for absent fields.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "DemoCore/json/JSONCoding.h"

namespace clipmoor {

// All three members are plain numbers, so a 0 here cannot be told from a value never set, unlike
// in the optional settings below.
struct VolumeRange {
    double fromMs = 0;
    double toMs = 0;
    double volume = 0;

    bool operator==(const VolumeRange&) const = default;

    static auto jsonFields() {
        // The quoted keys are the file format: changing one stops existing files from matching,
        // while a C++ member can be renamed freely as long as its pointer here follows.
        return std::tuple{json::field("from_ms", &VolumeRange::fromMs),
                          json::field("to_ms", &VolumeRange::toMs),
                          json::field("volume", &VolumeRange::volume)};
    }
};

struct MusicSettings {
    static constexpr double defaultVolume = 1.0;
    static constexpr double defaultFadeInMs = 400;
    // In decibels, so negative means quieter: as an amplitude factor -12 dB is 10^(-12/20), about
    // 0.25.
    static constexpr double defaultDuckDb = -12;

    std::optional<std::string> track;
    std::optional<std::string> file;
    std::optional<double> volume;
    std::optional<double> startMs;
    std::optional<double> fadeInMs;
    std::optional<double> fadeOutMs;
    std::optional<bool> loop;
    std::optional<double> duckDb;
    // Three states matter here: absent leaves the ranges alone when this record is the patch in a
    // merge, an empty list removes them, and a filled list replaces them.
    std::optional<std::vector<VolumeRange>> volumeRanges;

    // The patch's values win; naming a track or a file replaces both; an empty range list clears them.
    MusicSettings merging(const MusicSettings& patch) const;

    // Absent and default are different values here: a record without a volume is unequal to one
    // whose volume is 1.0, even though both stand for the same loudness.
    bool operator==(const MusicSettings&) const = default;

    static auto jsonFields() {
        return std::tuple{json::field("track", &MusicSettings::track),
                          json::field("file", &MusicSettings::file),
                          json::field("volume", &MusicSettings::volume),
                          json::field("start_ms", &MusicSettings::startMs),
                          json::field("fade_in_ms", &MusicSettings::fadeInMs),
                          json::field("fade_out_ms", &MusicSettings::fadeOutMs),
                          json::field("loop", &MusicSettings::loop),
                          json::field("duck_db", &MusicSettings::duckDb),
                          json::field("volume_ranges", &MusicSettings::volumeRanges)};
    }
};

struct AudioClip {
    std::string file;
    std::optional<std::int64_t> step;
    std::optional<double> startMs;
    std::optional<double> trimStartMs;
    std::optional<double> trimEndMs;
    std::optional<double> volume;
    std::optional<double> fadeInMs;
    std::optional<double> fadeOutMs;
    std::optional<bool> duck;

    // Absent counts as yes; only an explicit false in the record keeps the music at its level.
    bool ducksMusic() const { return duck.value_or(true); }

    bool operator==(const AudioClip&) const = default;

    static auto jsonFields() {
        return std::tuple{json::field("file", &AudioClip::file),
                          json::field("step", &AudioClip::step),
                          json::field("start_ms", &AudioClip::startMs),
                          json::field("trim_start_ms", &AudioClip::trimStartMs),
                          json::field("trim_end_ms", &AudioClip::trimEndMs),
                          json::field("volume", &AudioClip::volume),
                          json::field("fade_in_ms", &AudioClip::fadeInMs),
                          json::field("fade_out_ms", &AudioClip::fadeOutMs),
                          json::field("duck", &AudioClip::duck)};
    }
};

// Every member is optional so that a style can be partial and laid over another. The texts are
// free-form at this level; no list of permitted values is enforced here.
struct CaptionStyle {
    std::optional<std::string> preset;
    std::optional<std::string> position;
    std::optional<std::string> size;
    std::optional<std::string> weight;
    std::optional<std::string> textColor;
    std::optional<std::string> background;

    // Each field of `other` that is present wins (an empty text too).
    CaptionStyle merging(const std::optional<CaptionStyle>& other) const;

    bool operator==(const CaptionStyle&) const = default;

    static auto jsonFields() {
        return std::tuple{json::field("preset", &CaptionStyle::preset),
                          json::field("position", &CaptionStyle::position),
                          json::field("size", &CaptionStyle::size),
                          json::field("weight", &CaptionStyle::weight),
                          json::field("text_color", &CaptionStyle::textColor),
                          json::field("background", &CaptionStyle::background)};
    }
};

struct TextCaption {
    std::string text;
    double startMs = 0;
    double endMs = 0;
    // A caption without a style compares unequal to one with a style whose members are all absent.
    std::optional<CaptionStyle> style;

    bool operator==(const TextCaption&) const = default;

    static auto jsonFields() {
        return std::tuple{
            json::field("text", &TextCaption::text), json::field("start_ms", &TextCaption::startMs),
            json::field("end_ms", &TextCaption::endMs), json::field("style", &TextCaption::style)};
    }
};

struct TextCard {
    static constexpr double defaultTitleDurationMs = 2000;
    static constexpr double defaultEndDurationMs = 2500;
    static constexpr double minimumDurationMs = 1000;
    static constexpr double maximumDurationMs = 6000;

    std::string title;
    std::optional<std::string> subtitle;
    // Kept exactly as read, even outside the bounds: 9000 stays 9000 here, and becomes 6000 only
    // when a caller passes it through clampDurationMs().
    std::optional<double> durationMs;

    // Bounded to 1000 ... 6000 ms.
    static double clampDurationMs(double durationMs);

    bool operator==(const TextCard&) const = default;

    static auto jsonFields() {
        return std::tuple{json::field("title", &TextCard::title),
                          json::field("subtitle", &TextCard::subtitle),
                          json::field("duration_ms", &TextCard::durationMs)};
    }
};

}  // namespace clipmoor
