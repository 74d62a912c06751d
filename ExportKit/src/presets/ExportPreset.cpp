/*
 * Holds the table of export presets and the rules for fitting one to a request. find() and named()
 * look up rows in a table built once, and resolved() returns an adjusted copy after checking the
 * codec against codecs() and the rate against frameRates(), so the rows themselves never change.
 * File name, bundle section and picture size are then worked out from a preset's own fields.
 * commonDuration() narrows several presets to the lengths they all accept.
 */
#include "ExportKit/presets/ExportPreset.h"

#include <algorithm>

#include "DemoCore/errors/BadRequest.h"
#include "DemoCore/errors/ToolError.h"

namespace clipmoor {

namespace VideoCodecs {

std::string_view rawValue(VideoCodec codec) {
    return json::toString(codec);
}

std::optional<VideoCodec> fromRawValue(std::string_view text) {
    return json::enumFromString<VideoCodec>(text);
}

// The switch has no default label, so compilers can warn when a new codec is not handled. The
// return after it serves only values outside the enumeration.
std::string_view fourCC(VideoCodec codec) {
    switch (codec) {
        case VideoCodec::h264:
            return "avc1";
        case VideoCodec::hevc:
            return "hvc1";
        case VideoCodec::prores422HQ:
            return "apch";
        case VideoCodec::gif:
            return "gif";
    }
    return "avc1";
}

std::string_view fileExtension(VideoCodec codec) {
    switch (codec) {
        case VideoCodec::h264:
        case VideoCodec::hevc:
            return "mp4";
        case VideoCodec::prores422HQ:
            return "mov";
        case VideoCodec::gif:
            return "gif";
    }
    return "mp4";
}

}  // namespace VideoCodecs

namespace ExportPresetFamily {

std::string_view rawValue(ExportPreset::Family family) {
    return json::toString(family);
}

std::optional<ExportPreset::Family> fromRawValue(std::string_view text) {
    return json::enumFromString<ExportPreset::Family>(text);
}

}  // namespace ExportPresetFamily

namespace {

using Family = ExportPreset::Family;
using Orientation = ExportPreset::Orientation;

constexpr SafeArea appPreviewSafeArea{0.06, 0.12, 0.06, 0.06};

// The arguments are positional, and several neighbours share a type: swapping width with height,
// or level with bitrate, would still compile.
ExportPreset row(std::string id, std::string name, Family family, std::int64_t width, std::int64_t height,
                 Orientation orientation, std::int64_t fps, std::int64_t level, std::int64_t bitrate,
                 bool audio, SecondsRange duration, bool decorated, SafeArea safeArea,
                 std::vector<std::string> displayTypes, VideoCodec codec) {
    // Fills the struct in declaration order, so reordering the fields of ExportPreset means
    // reordering this list too.
    return ExportPreset{
        std::move(id), std::move(name), family, width,    height,    orientation, fps,
        level,         bitrate,         audio,  duration, decorated, safeArea,    std::move(displayTypes),
        codec};
}

std::vector<ExportPreset> makeTable() {
    const SafeArea A = appPreviewSafeArea;
    const SafeArea D = SafeArea::standard();
    const SafeArea V = ExportPreset::verticalSafeArea;
    const auto follow = Orientation::followContent;
    const auto fixed = Orientation::fixed;
    const auto h264 = VideoCodec::h264;
    // Ids have to be unique, since find() returns the first match, and their order here is the
    // order in named()'s error message. Rows marked follow are portrait, which output() depends on
    // when it swaps the sides for wide content. The GIF row has 0 for level and bitrate because
    // MovieWriter::settings rejects GIF before using either.
    return {
        row("app_preview_iphone", "App Preview \u2014 iPhone 6.9\"/6.5\"/6.3\"/6.1\"", Family::appPreview,
            886, 1920, follow, 30, 40, 11000000, true, {15, 30}, false, A,
            {"IPHONE_67", "IPHONE_65", "IPHONE_61", "IPHONE_58"}, h264),
        row("app_preview_iphone_55", "App Preview \u2014 iPhone 5.5\"", Family::appPreview, 1080, 1920,
            follow, 30, 40, 11000000, true, {15, 30}, false, A, {"IPHONE_55"}, h264),
        row("app_preview_ipad", "App Preview \u2014 iPad 13\"/11\"", Family::appPreview, 1200, 1600, follow,
            30, 40, 11000000, true, {15, 30}, false, A,
            {"IPAD_PRO_3GEN_129", "IPAD_PRO_3GEN_11", "IPAD_PRO_129", "IPAD_105"}, h264),
        row("app_preview_mac", "App Preview \u2014 Mac", Family::appPreview, 1920, 1080, fixed, 30, 40,
            11000000, true, {15, 30}, false, A, {"DESKTOP"}, h264),
        row("appstore_header", "App Store header video (21:9)", Family::appStoreCreative, 3840, 1646, fixed,
            30, 51, 40000000, true, {5, 30}, true, D, {}, h264),
        row("appstore_search_3x2", "App Store search results video (3:2)", Family::appStoreCreative, 1920,
            1280, fixed, 30, 50, 16000000, true, {5, 30}, true, D, {}, h264),
        row("x_16x9", "X 16:9", Family::social, 1920, 1080, fixed, 60, 42, 14000000, true, {1, 140}, true, D,
            {}, h264),
        row("x_1x1", "X 1:1", Family::social, 1080, 1080, fixed, 60, 42, 12000000, true, {1, 140}, true, D,
            {}, h264),
        row("x_9x16", "X 9:16", Family::social, 1080, 1920, fixed, 60, 42, 14000000, true, {1, 140}, true, D,
            {}, h264),
        row("tiktok_9x16", "TikTok / Reels / Shorts 9:16", Family::social, 1080, 1920, fixed, 60, 42,
            16000000, true, {1, 180}, true, V, {}, h264),
        row("youtube_16x9", "YouTube / Product Hunt 16:9", Family::social, 1920, 1080, fixed, 60, 42,
            12000000, true, {1, 600}, true, D, {}, h264),
        row("linkedin_16x9", "LinkedIn 16:9", Family::social, 1920, 1080, fixed, 30, 40, 10000000, true,
            {1, 600}, true, D, {}, h264),
        row("linkedin_1x1", "LinkedIn 1:1", Family::social, 1080, 1080, fixed, 30, 40, 8000000, true,
            {1, 600}, true, D, {}, h264),
        row("readme_gif", "README / pull request GIF", Family::social, 540, 960, follow, 15, 0, 0, false,
            {1, 600}, true, D, {}, VideoCodec::gif),
    };
}

// The separator goes before every part except the first: {"a", "b"} with ", " gives "a, b", and an
// empty list gives "".
std::string joined(const std::vector<std::string>& parts, std::string_view separator) {
    std::string text;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i)
            text += separator;
        text += parts[i];
    }
    return text;
}

}  // namespace

// Built on the first call; C++ makes that initialisation happen once even with several threads.
// The vector is const and static, so pointers from find() stay valid until the program's static
// objects are destroyed.
const std::vector<ExportPreset>& ExportPreset::all() {
    static const std::vector<ExportPreset> table = makeTable();
    return table;
}

// Compares ids exactly, including case, and returns null when none matches.
const ExportPreset* ExportPreset::find(std::string_view id) {
    for (const ExportPreset& preset : all()) {
        if (preset.id == id)
            return &preset;
    }
    return nullptr;
}

// Returns a copy the caller may change. For an unknown id the error lists every valid one, so the
// sender can correct the request from the message alone.
ExportPreset ExportPreset::named(std::string_view id) {
    if (const ExportPreset* preset = find(id))
        return *preset;
    std::vector<std::string> ids;
    for (const ExportPreset& preset : all())
        ids.push_back(preset.id);
    throw badRequest("Unknown preset \"" + std::string(id) + "\"; use one of " + joined(ids, ", ") +
                     " (screenshots: the `screenshot` tool).");
}

// The first codec is the family's default: fileName() adds a suffix for any other, so reordering a
// list would rename exported files.
std::vector<VideoCodec> ExportPreset::codecs() const {
    if (isGIF())
        return {VideoCodec::gif};
    if (family == Family::appPreview)
        return {VideoCodec::h264, VideoCodec::hevc, VideoCodec::prores422HQ};
    return {VideoCodec::h264, VideoCodec::hevc};
}

// Only the App Store creative family offers a choice; other presets accept just the rate they
// already have.
std::vector<std::int64_t> ExportPreset::frameRates() const {
    if (family == Family::appStoreCreative)
        return {30, 60};
    return {fps};
}

// Works on a copy and throws a bad request for a codec or rate that the preset does not allow. The
// codec is settled first, so it still applies when the rate part returns early.
ExportPreset ExportPreset::resolved(std::optional<VideoCodec> requestedCodec,
                                    std::optional<std::int64_t> requestedFps) const {
    ExportPreset copy = *this;
    if (requestedCodec) {
        const auto allowed = codecs();
        // Tested against the codecs this preset allows, so ProRes is accepted for the app_preview
        // rows but refused for x_16x9.
        if (std::find(allowed.begin(), allowed.end(), *requestedCodec) == allowed.end()) {
            std::vector<std::string> names;
            for (VideoCodec codec : allowed)
                names.emplace_back(VideoCodecs::rawValue(codec));
            throw badRequest(id + " exports as " + joined(names, ", ") + ", not " +
                             std::string(VideoCodecs::rawValue(*requestedCodec)) + ".");
        }
        copy.codec = *requestedCodec;
    }
    // With no rate asked for, or the same one, level and bitrate stay as they are in the preset.
    if (!requestedFps || *requestedFps == fps)
        return copy;
    const auto rates = frameRates();
    if (std::find(rates.begin(), rates.end(), *requestedFps) == rates.end()) {
        std::vector<std::string> names;
        for (std::int64_t rate : rates)
            names.push_back(std::to_string(rate));
        throw badRequest(id + " exports at " + joined(names, " or ") + " fps.");
    }
    copy.fps = *requestedFps;
    // More frames per second need a higher H.264 level, so at 60 fps appstore_header goes from 51
    // to 52 and appstore_search_3x2 from 50 to 52.
    if (copy.fps == 60 && copy.level < 53)
        copy.level = 52;
    copy.bitrate = bitrate * (copy.fps / fps);
    return copy;
}

std::string ExportPreset::fileName() const {
    std::string name = id;
    // H.264 and HEVC share the mp4 extension, so without the suffix both exports of one preset
    // would get the same name.
    if (codec != codecs().front())
        name += "-" + std::string(VideoCodecs::rawValue(codec));
    // Only this family has two rates to tell apart: appstore_header at 60 fps in H.264 becomes
    // "appstore_header-60fps.mp4". The x_ presets also run at 60 but get no suffix.
    if (fps == 60 && family == Family::appStoreCreative)
        name += "-60fps";
    return name + "." + std::string(VideoCodecs::fileExtension(codec));
}

// The entries have to match ids in the preset table; bundleSection() looks them up by exact text.
const std::set<std::string, std::less<>>& ExportPreset::launchSiteIDs() {
    static const std::set<std::string, std::less<>> ids{"youtube_16x9"};
    return ids;
}

// Store material goes to section 0, so app_preview_mac gives 0. Of the rest, youtube_16x9 gives 1
// because it is a launch site id, and x_16x9 gives 2.
int ExportPreset::bundleSection() const {
    if (family == Family::appPreview || family == Family::appStoreCreative)
        return 0;
    return launchSiteIDs().contains(id) ? 1 : 2;
}

PresetOutput ExportPreset::output(double contentWidth, double contentHeight) const {
    PresetOutput out{static_cast<int>(width), static_cast<int>(height), static_cast<int>(fps), decorated,
                     safeArea};
    // app_preview_iphone is 886 by 1920; content of 1600 by 900 turns it into 1920 by 886. Square
    // content keeps the portrait size, as the comparison is strict, and fixed presets ignore the
    // content's shape.
    if (orientation == Orientation::followContent && contentWidth > contentHeight)
        std::swap(out.width, out.height);
    return out;
}

// Takes the highest lower bound and the lowest upper bound. {15, 30} with {1, 140} gives {15, 30},
// while {15, 30} with {1, 10} would leave 15 above 10 and so no value. Ranges that only touch
// still give a single allowed length.
std::optional<SecondsRange> commonDuration(const std::vector<ExportPreset>& presets) {
    // No presets means no value, the same answer as for ranges that do not overlap; it also keeps
    // front() from being called on an empty vector.
    if (presets.empty())
        return std::nullopt;
    SecondsRange range = presets.front().duration;
    for (const ExportPreset& preset : presets) {
        range.lower = std::max(range.lower, preset.duration.lower);
        range.upper = std::min(range.upper, preset.duration.upper);
    }
    if (range.lower > range.upper)
        return std::nullopt;
    return range;
}

}  // namespace clipmoor
