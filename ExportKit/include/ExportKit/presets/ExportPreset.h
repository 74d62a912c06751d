#pragma once
// The fixed table of video and GIF outputs a take can be exported to, and the pure rules over it:
// lookup by id, the codecs and frame rates each preset allows, resolving an agent's choice, the output
// size for some content, the file name, and the length range shared by several presets.
// The table is built once on first use (thread-safe) and never changes; every call returns copies.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "Captions/CaptionLayout.h"
#include "DemoCore/json/JSONCoding.h"

namespace clipmoor {

enum class VideoCodec { h264, hevc, prores422HQ, gif };

namespace VideoCodecs {
inline constexpr VideoCodec all[] = {VideoCodec::h264, VideoCodec::hevc, VideoCodec::prores422HQ,
                                     VideoCodec::gif};
std::string_view rawValue(VideoCodec codec);  // "h264", "hevc", "prores_422_hq", "gif"
std::optional<VideoCodec> fromRawValue(std::string_view text);
std::string_view fourCC(VideoCodec codec);         // "avc1", "hvc1", "apch", "gif"
std::string_view fileExtension(VideoCodec codec);  // "mp4", "mp4", "mov", "gif"
}  // namespace VideoCodecs

// A closed range of seconds, both ends included.
struct SecondsRange {
    double lower = 0;
    double upper = 0;
    bool contains(double seconds) const { return seconds >= lower && seconds <= upper; }
    bool operator==(const SecondsRange&) const = default;
};

// The render output a preset asks for (size, rate, decoration, caption safe area).
struct PresetOutput {
    int width = 0;
    int height = 0;
    int fps = 30;
    bool decorated = false;
    SafeArea safeArea;
    bool operator==(const PresetOutput&) const = default;
};

struct ExportPreset {
    enum class Family { appPreview, appStoreCreative, social };
    enum class Orientation { followContent, fixed };

    std::string id;
    std::string name;
    Family family = Family::social;
    std::int64_t width = 0;  // for followContent: the portrait width
    std::int64_t height = 0;
    Orientation orientation = Orientation::fixed;
    std::int64_t fps = 30;
    std::int64_t level = 0;    // H.264 level × 10; 0 for the GIF
    std::int64_t bitrate = 0;  // average video bits per second; 0 for the GIF
    bool audio = false;
    SecondsRange duration;
    bool decorated = false;
    SafeArea safeArea;
    std::vector<std::string> displayTypes;
    VideoCodec codec = VideoCodec::h264;

    bool operator==(const ExportPreset&) const = default;

    // The vertical short-video safe area.
    static constexpr SafeArea verticalSafeArea{0.10, 0.22, 0.06, 0.16};

    static const std::vector<ExportPreset>& all();
    // The row with exactly this id, or null.
    static const ExportPreset* find(std::string_view id);
    // A copy of the row with exactly this id; ToolError "bad_request" listing every id otherwise.
    static ExportPreset named(std::string_view id);

    // Allowed codecs, the default first; allowed frame rates.
    std::vector<VideoCodec> codecs() const;
    std::vector<std::int64_t> frameRates() const;
    // A copy with the requested codec and rate (absent keeps the preset's), level and bitrate adjusted
    // for a doubled rate; ToolError "bad_request" for a choice the preset does not allow (codec first).
    ExportPreset resolved(std::optional<VideoCodec> codec, std::optional<std::int64_t> fps) const;
    // "<id>[-<codec>][-60fps].<extension>".
    std::string fileName() const;
    bool isGIF() const { return id == "readme_gif"; }
    // The output for content of this shape: a followContent size turns for landscape content.
    PresetOutput output(double contentWidth, double contentHeight) const;

    // The presets made for launch sites rather than social posts: {"youtube_16x9"}.
    static const std::set<std::string, std::less<>>& launchSiteIDs();
    // The README section a bundle lists this preset in: 0 App Store (App Previews and creatives),
    // 1 launch sites, 2 social.
    int bundleSection() const;
};

namespace ExportPresetFamily {
std::string_view rawValue(ExportPreset::Family family);  // "app_preview", "app_store_creative", "social"
std::optional<ExportPreset::Family> fromRawValue(std::string_view text);
}  // namespace ExportPresetFamily

// The length range every preset allows; none for an empty list or ranges that do not meet.
std::optional<SecondsRange> commonDuration(const std::vector<ExportPreset>& presets);

// Both travel in JSON as their raw values (a tool's `codec` argument; any other string fails to decode).
namespace json {
template <>
struct EnumStrings<VideoCodec> {
    static constexpr std::array<std::pair<VideoCodec, std::string_view>, 4> values{{
        {VideoCodec::h264, "h264"},
        {VideoCodec::hevc, "hevc"},
        {VideoCodec::prores422HQ, "prores_422_hq"},
        {VideoCodec::gif, "gif"},
    }};
};
template <>
struct EnumStrings<ExportPreset::Family> {
    static constexpr std::array<std::pair<ExportPreset::Family, std::string_view>, 3> values{{
        {ExportPreset::Family::appPreview, "app_preview"},
        {ExportPreset::Family::appStoreCreative, "app_store_creative"},
        {ExportPreset::Family::social, "social"},
    }};
};
}  // namespace json

}  // namespace clipmoor
