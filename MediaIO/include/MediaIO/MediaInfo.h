#pragma once
// What a movie file really holds, as one probe reads it.

#include <cstdint>
#include <optional>
#include <string>

namespace clipmoor {

// The facts of a written movie that exports report and validators judge.
struct MediaInfo {
    std::int64_t width = 0;   // natural (stored) width of the video track
    std::int64_t height = 0;  // natural height
    double fps = 0;           // frames / the video track's length
    double nominalFps = 0;    // the rate the video track declares
    std::int64_t frames = 0;  // samples in the video track
    double durationSeconds = 0;
    std::string videoCodec = "?";  // four-character code ("avc1", "hvc1", "apch"), "?" without one
    std::optional<std::int64_t> profile;
    std::optional<std::int64_t> level;      // H.264 level × 10, HEVC level × 30
    double videoBitrate = 0;                // bits per second
    std::optional<std::string> audioCodec;  // "aac", or the code of another format ("lpcm", ...)
    std::optional<std::int64_t> audioChannels;
    std::optional<double> audioSampleRate;
    std::optional<double> audioBitrate;
    std::int64_t fileBytes = 0;
    std::optional<double> audioLufs;    // filled by loudness measurement, never by the probe
    std::optional<double> audioPeakDb;  // likewise

    friend bool operator==(const MediaInfo&, const MediaInfo&) = default;
};

// Everything one probe reads: the MediaInfo, plus the facts that other readers of movies need
// (the turned size and orientation, the video track's range). Audio-only files have no video.
struct MediaFacts {
    MediaInfo info;
    bool hasVideo = false;
    // The 2×2 part of the display matrix (a b / c d); a picture turned by a quarter has b or c ≠ 0.
    double matrix[4] = {1, 0, 0, 1};
    bool rotated = false;
    // Clockwise quarter turns (0, 90, 180, 270) that show the picture the right way up.
    int rotationDegrees = 0;
    std::int64_t displayWidth = 0;  // the size shown, with the matrix applied
    std::int64_t displayHeight = 0;
    double videoStartSeconds = 0;  // the video track's range on the file's timeline
    double videoDurationSeconds = 0;
    std::string container;  // the demuxer's name

    friend bool operator==(const MediaFacts&, const MediaFacts&) = default;
};

}  // namespace clipmoor
