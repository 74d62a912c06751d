/*
 * Turns the facts gathered about a media file into one JSON object. The "video" and "audio" keys
 * are there whether or not the file has such a track: a missing track is null, so a reader tests
 * the value, not the key.
 */
#include "MediaIO/MediaFactsJSON.h"

namespace clipmoor {

namespace {

// An absent value becomes null, which a reader can tell from a real 0.
JSONValue optionalNumber(const std::optional<std::int64_t>& value) {
    return value ? JSONValue(*value) : JSONValue(nullptr);
}

}  // namespace

JSONValue mediaFactsJSON(const MediaFacts& facts) {
    const MediaInfo& info = facts.info;
    JSONValue video = nullptr;
    // The flag decides, not a zero width or an empty codec name.
    if (facts.hasVideo) {
        video = JSONValue::object({
            {"codec", info.videoCodec},
            {"width", info.width},
            {"height", info.height},
            {"display_width", facts.displayWidth},
            {"display_height", facts.displayHeight},
            {"rotated", facts.rotated},
            {"rotation", facts.rotationDegrees},
            {"matrix",
             JSONValue::array({facts.matrix[0], facts.matrix[1], facts.matrix[2], facts.matrix[3]})},
            {"profile", optionalNumber(info.profile)},
            {"level", optionalNumber(info.level)},
            {"frames", info.frames},
            {"fps", info.fps},
            {"nominal_fps", info.nominalFps},
            {"start_s", facts.videoStartSeconds},
            {"duration_s", facts.videoDurationSeconds},
            {"bitrate", info.videoBitrate},
        });
    }
    JSONValue audio = nullptr;
    // The codec name doubles as the sign of an audio track. MediaProbe::facts() names an unknown
    // codec "?", so such a track still gets its object.
    if (info.audioCodec) {
        audio = JSONValue::object({
            {"codec", *info.audioCodec},
            {"channels", optionalNumber(info.audioChannels)},
            {"sample_rate", info.audioSampleRate},
            {"bitrate", info.audioBitrate},
        });
    }
    return JSONValue::object({
        {"container", facts.container},
        {"duration_s", info.durationSeconds},
        {"bytes", info.fileBytes},
        {"video", video},
        {"audio", audio},
    });
}

}  // namespace clipmoor
