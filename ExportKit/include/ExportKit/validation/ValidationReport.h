#pragma once
// The outcome of every output check: the preset the output was held against, the failures that make
// it unusable there and the warnings the agent should weigh. PreviewCandidate is what the export
// validator judges: the facts of a movie or GIF, measured on a written file or predicted from a plan.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "DemoCore/json/JSONValue.h"
#include "MediaIO/MediaInfo.h"

namespace clipmoor {

struct PreviewCandidate {
    std::int64_t width = 0;
    std::int64_t height = 0;
    double fps = 0;
    double durationSeconds = 0;
    std::string videoCodec;  // four-character code ("avc1", "hvc1", "apch", ...) or "gif"
    std::optional<std::int64_t> profile;
    std::optional<std::int64_t> level;  // H.264: level × 10
    std::optional<double> bitrate;
    bool decorated = false;
    std::optional<std::string> audioCodec;  // absent: no audio track
    std::optional<std::int64_t> audioChannels;
    std::optional<double> audioSampleRate;
    std::optional<std::int64_t> fileBytes;  // absent for a prediction
    std::vector<std::string> captions;
    double cropFraction = 0;
    std::optional<double> audioLufs;
    std::optional<double> audioPeakDb;

    bool operator==(const PreviewCandidate&) const = default;

    // The candidate of a probed file: the measured facts, with the render's decoration, captions and crop.
    static PreviewCandidate from(const MediaInfo& info, bool decorated, std::vector<std::string> captions,
                                 double cropFraction);
};

struct ValidationReport {
    struct Finding {
        std::string code;
        std::string message;
        bool operator==(const Finding&) const = default;
    };

    std::string preset;
    std::vector<Finding> failures;
    std::vector<Finding> warnings;

    bool operator==(const ValidationReport&) const = default;

    bool passed() const { return failures.empty(); }
    // {"preset", "passed", "failures": [...], "warnings": [...]}; each finding {"code", "message"} and
    // "fix" when the code has a hint.
    JSONValue json() const;

    // Finding code → one-line fix hint for the agent.
    static const std::map<std::string, std::string, std::less<>>& fixes();
};

}  // namespace clipmoor
