#pragma once
// The built-in library of royalty-free (CC0-1.0) music tracks: one JSON text compiled into the
// program and decoded once, on first use, from any thread. The audio files are not part of the
// program; they are fetched and checked against each track's `file`, `sha256` and `bytes`.

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "DemoCore/json/JSONCoding.h"
#include "Soundtrack/AudioSource.h"

namespace clipmoor {

struct MusicLoop {
    double startMs = 0;
    double endMs = 0;

    bool operator==(const MusicLoop&) const = default;

    static auto jsonFields() {
        return std::tuple{json::field("start_ms", &MusicLoop::startMs),
                          json::field("end_ms", &MusicLoop::endMs)};
    }
};

// Provenance of a recording; the text's other provenance keys are not read.
struct MusicSource {
    std::string url;
    std::string licence;
    std::string licenceUrl;

    bool operator==(const MusicSource&) const = default;

    static auto jsonFields() {
        return std::tuple{json::field("url", &MusicSource::url),
                          json::field("licence", &MusicSource::licence),
                          json::field("licence_url", &MusicSource::licenceUrl)};
    }
};

struct MusicTrack {
    std::string id;
    std::string title;
    std::string artist;
    std::vector<std::string> moods;
    std::int64_t energy = 0;  // 1 calm ... 5 driving
    double bpm = 0;
    double durationMs = 0;
    double lufs = 0;
    double truePeakDb = 0;
    std::vector<double> beatsMs;
    std::vector<double> downbeatsMs;
    std::optional<MusicLoop> loop;
    std::string ending;  // "clean" or "fade"
    std::string file;
    std::string sha256;
    std::int64_t bytes = 0;
    MusicSource source;

    // The track as the audio plan sees it, played from a local copy at `url`.
    AudioSource audioSource(const std::filesystem::path& url) const;

    bool operator==(const MusicTrack&) const = default;

    static auto jsonFields() {
        return std::tuple{json::field("id", &MusicTrack::id),
                          json::field("title", &MusicTrack::title),
                          json::field("artist", &MusicTrack::artist),
                          json::field("moods", &MusicTrack::moods),
                          json::field("energy", &MusicTrack::energy),
                          json::field("bpm", &MusicTrack::bpm),
                          json::field("duration_ms", &MusicTrack::durationMs),
                          json::field("lufs", &MusicTrack::lufs),
                          json::field("true_peak_db", &MusicTrack::truePeakDb),
                          json::field("beats_ms", &MusicTrack::beatsMs),
                          json::field("downbeats_ms", &MusicTrack::downbeatsMs),
                          json::field("loop", &MusicTrack::loop),
                          json::field("ending", &MusicTrack::ending),
                          json::field("file", &MusicTrack::file),
                          json::field("sha256", &MusicTrack::sha256),
                          json::field("bytes", &MusicTrack::bytes),
                          json::field("source", &MusicTrack::source)};
    }
};

class MusicCatalog {
  public:
    static constexpr std::array<std::string_view, 12> moods{"upbeat",    "tech",      "calm",    "ambient",
                                                            "playful",   "cinematic", "epic",    "lofi",
                                                            "corporate", "warm",      "minimal", "inspiring"};

    // The whole catalogue in document order; the same list for the life of the process.
    static const std::vector<MusicTrack>& tracks();
    // The track with exactly this id; throws ToolError "bad_request" naming the first ids.
    static const MusicTrack& track(std::string_view id);
    // Tracks that list the mood (lower-cased, not trimmed; empty filters nothing), ordered by
    // closeness to the energy when one is given, catalogue order breaking ties.
    static std::vector<MusicTrack> tracks(const std::optional<std::string>& mood,
                                          const std::optional<std::int64_t>& energy);

    // The same questions over a given list, and the decoding of a catalogue text: a text that does
    // not decode gives an empty list.
    static std::vector<MusicTrack> decode(std::string_view text);
    static const MusicTrack& track(std::string_view id, const std::vector<MusicTrack>& catalogue);
    static std::vector<MusicTrack> tracks(const std::optional<std::string>& mood,
                                          const std::optional<std::int64_t>& energy,
                                          const std::vector<MusicTrack>& catalogue);
    // The built-in catalogue text.
    static const std::string& text();
};

}  // namespace clipmoor
