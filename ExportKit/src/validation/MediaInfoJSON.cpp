/*
 * Summarises a media file's facts as JSON, with numbers rounded for reading and the codec details
 * folded into short texts.
 */
#include "ExportKit/validation/MediaInfoJSON.h"

#include <fmt/format.h>

#include <cmath>

namespace clipmoor {

namespace {

// The scale sets the decimals: with 100, 29.97003 becomes 2997 and then 29.97.
double rounded(double value, double scale) {
    return std::round(value * scale) / scale;
}

JSONValue roundedOrNull(const std::optional<double>& value) {
    return value ? JSONValue(rounded(*value, 10)) : JSONValue(nullptr);
}

}  // namespace

JSONValue mediaInfoJSON(const MediaInfo& info) {
    std::string video = info.videoCodec;
    if (info.profile)
        video += fmt::format(" profile {}", *info.profile);
    if (info.level) {
        // H.264 stores levels times 10 and HEVC times 30, so 40 and 120 both read as 4.0. Every
        // codec other than avc1 takes the second divisor.
        const double divisor = info.videoCodec == "avc1" ? 10.0 : 30.0;
        video += fmt::format(" level {:.1f}", static_cast<double>(*info.level) / divisor);
    }
    JSONValue audio = nullptr;
    // Without an audio codec the value stays null. An unknown channel count or rate prints as 0.
    if (info.audioCodec) {
        audio = fmt::format("{} {}ch {} Hz", *info.audioCodec, info.audioChannels.value_or(0),
                            static_cast<std::int64_t>(info.audioSampleRate.value_or(0)));
    }
    // The video rate goes from bits to megabits with one decimal: 12345678 becomes 123, then 12.3.
    // Unmeasured loudness and peak appear as null, so the keys are still present.
    return JSONValue::object({
        {"size", fmt::format("{}x{}", info.width, info.height)},
        {"fps", rounded(info.fps, 100)},
        {"frames", info.frames},
        {"duration_s", rounded(info.durationSeconds, 100)},
        {"video", video},
        {"video_mb_s", std::round(info.videoBitrate / 100000.0) / 10.0},
        {"audio", audio},
        {"bytes", info.fileBytes},
        {"audio_lufs", roundedOrNull(info.audioLufs)},
        {"audio_peak_db", roundedOrNull(info.audioPeakDb)},
    });
}

}  // namespace clipmoor
