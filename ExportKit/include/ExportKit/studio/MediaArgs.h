/*
 * Turns one tool call's JSON into a typed record and, for rendering, into settings of the stored
 * document. Every record pairs optional members with a `jsonFields` tuple that ties each JSON key
 * to its member, so a key the agent left out stays an empty optional. Render arguments then go
 * through a second stage: the step checks run on the numbers as sent, and only then does `apply`
 * write them into the document. Redactions and removals take their own path through
 * `redactRegions`, `removeRanges` and the parsers of `RedactAutoArg`, whose results the caller
 * stores.
 */
#pragma once
// The argument records of the media tools, decoded from the agent's arguments with the typed coding
// (unknown keys ignored, null equals absent, strict types; a failure names the key path), and the
// checks that turn render arguments into document records. Step numbers count from 1 here; the
// render document stores 0-based step indices.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "DemoCore/documents/Redaction.h"
#include "DemoCore/documents/RenderDocument.h"
#include "DemoCore/documents/TimeRange.h"
#include "DemoCore/json/JSONCoding.h"
#include "DemoCore/text/SoundText.h"

namespace clipmoor {

// The switches have three states: absent, true and false. Test them with `has_value()` before
// reading, because an optional that holds false still counts as true in a condition.
struct RenderStyleArg {
    std::optional<std::string> background;
    std::optional<std::string> frame;
    std::optional<std::string> zoom;
    std::optional<bool> captions;
    std::optional<bool> touches;
    std::optional<bool> cursor;

    // Static and built from member pointers, so the keys are known without an instance. The string
    // is the agent's contract and the member name is not: renaming a member is harmless, changing
    // a key breaks callers, and a member missing from the tuple is never filled. The deduced
    // return type keeps the body in the header.
    static auto jsonFields() {
        return std::tuple{json::field("background", &RenderStyleArg::background),
                          json::field("frame", &RenderStyleArg::frame),
                          json::field("zoom", &RenderStyleArg::zoom),
                          json::field("captions", &RenderStyleArg::captions),
                          json::field("touches", &RenderStyleArg::touches),
                          json::field("cursor", &RenderStyleArg::cursor)};
    }
};

struct CaptionArg {
    // Signed and counted from 1, so 0 or a negative number decodes as sent and `checkCaptions` can
    // report it instead of it wrapping to a large value.
    std::optional<std::int64_t> step;
    std::optional<std::string> text;
    std::optional<bool> hidden;
    std::optional<CaptionStyle> style;
    std::optional<double> startMs;
    std::optional<double> endMs;

    static auto jsonFields() {
        return std::tuple{
            json::field("step", &CaptionArg::step),        json::field("text", &CaptionArg::text),
            json::field("hidden", &CaptionArg::hidden),    json::field("style", &CaptionArg::style),
            json::field("start_ms", &CaptionArg::startMs), json::field("end_ms", &CaptionArg::endMs)};
    }
};

// Step 3 here becomes index 2 in the range `removeRange` returns; its `index` argument is the
// entry's place in the list and serves the error text, not the step.
struct RemoveArg {
    std::optional<std::int64_t> step;
    std::optional<double> fromMs;
    std::optional<double> toMs;

    // The document's range (step index from 0); throws ToolError "bad_request" naming remove[index].
    RemoveRange removeRange(std::size_t index) const;

    static auto jsonFields() {
        return std::tuple{json::field("step", &RemoveArg::step), json::field("from_ms", &RemoveArg::fromMs),
                          json::field("to_ms", &RemoveArg::toMs)};
    }
};

struct RedactArg {
    // The type sets no length, so a list of any size decodes; the count has to be checked before
    // numbers are read by position.
    std::optional<std::vector<double>> rect;
    std::optional<double> fromMs;
    std::optional<double> toMs;
    std::optional<std::string> style;

    // Throws ToolError "bad_request" naming redact[index].
    RedactRegion region(std::size_t index) const;

    static auto jsonFields() {
        return std::tuple{json::field("rect", &RedactArg::rect), json::field("from_ms", &RedactArg::fromMs),
                          json::field("to_ms", &RedactArg::toMs), json::field("style", &RedactArg::style)};
    }
};

// An absent `kinds` and an empty one mean opposite things: absent asks for all four kinds, while
// [] stays empty and makes `applyRedactAuto` switch hiding off. Don't merge the two cases.
struct RedactAutoArg {
    std::optional<std::vector<std::string>> kinds;
    std::optional<std::string> style;

    // Absent: all four kinds; the agent's order and duplicates kept; an unknown name fails.
    static std::vector<SensitiveKind> parseKinds(const std::optional<std::vector<std::string>>& kinds);
    // An absent style stays absent rather than becoming a default, which lets `applyRedactAuto`
    // keep the style already saved.
    static std::optional<RedactRegion::Style> parseStyle(const std::optional<std::string>& style);

    static auto jsonFields() {
        return std::tuple{json::field("kinds", &RedactAutoArg::kinds),
                          json::field("style", &RedactAutoArg::style)};
    }
};

struct RenderArgs {
    std::optional<std::string> takeId;
    std::optional<RenderStyleArg> style;
    std::optional<std::vector<std::string>> presets;
    std::optional<TimeRange> trim;
    std::optional<std::vector<CaptionArg>> captions;
    std::optional<MusicSettings> music;
    // These reuse the document's own record type, but until `apply` has run their step numbers
    // still count from 1. Don't copy them into a document directly.
    std::optional<std::vector<AudioClip>> audio;
    std::optional<CaptionStyle> captionStyle;
    std::optional<TextCard> titleCard;
    std::optional<TextCard> endCard;
    std::optional<std::vector<ZoomBlock>> zooms;
    // Applied before the other keys, so settings sent in the same call land on top of the reset
    // document and are not lost to it.
    std::optional<bool> reset;
    std::optional<std::string> cut;
    std::optional<std::string> pacing;
    std::optional<std::vector<SpeedSegment>> speed;
    // Step numbers, not indices: 1 is the first step, and 0 would turn into index -1, hence
    // `checkStepNumbers` before `apply`.
    std::optional<std::vector<std::int64_t>> slowMo;
    std::optional<std::vector<RedactArg>> redact;
    std::optional<RedactAutoArg> redactAuto;
    // Seconds, unlike the caption, removal and redaction times, which are milliseconds.
    std::optional<double> lengthS;
    std::optional<std::vector<RemoveArg>> remove;

    // The first caption form error, then the first step below 1.
    void checkCaptions() const;
    // Step numbers below 1 in `slow_mo` and `audio`, refused before they become indices.
    void checkStepNumbers() const;
    // The result is optional like the argument, so a call that sent no list can be told from one
    // that sent an empty list.
    std::optional<std::vector<RedactRegion>> redactRegions() const;
    std::optional<std::vector<RemoveRange>> removeRanges() const;

    // Every key but redact, redact_auto and remove, in order: reset, length, style, presets, trim,
    // zooms, cut, pacing, speed, slow motion, then captions and sound.
    void apply(RenderDocument& document) const;
    // Needs `checkCaptions` to have passed, since caption steps are stored as indices.
    void applyCaptions(RenderDocument& document) const;
    void applySound(RenderDocument& document) const;

    // Decoding reads the keys in this order: the first wrong one is the one reported.
    static auto jsonFields() {
        // This order differs from the declarations above: with both `zooms` and `music` malformed,
        // `zooms` is reported, although `music` is declared first. Moving an entry changes which
        // error the agent sees.
        return std::tuple{json::field("take_id", &RenderArgs::takeId),
                          json::field("style", &RenderArgs::style),
                          json::field("presets", &RenderArgs::presets),
                          json::field("trim", &RenderArgs::trim),
                          json::field("captions", &RenderArgs::captions),
                          json::field("zooms", &RenderArgs::zooms),
                          json::field("reset", &RenderArgs::reset),
                          json::field("cut", &RenderArgs::cut),
                          json::field("pacing", &RenderArgs::pacing),
                          json::field("speed", &RenderArgs::speed),
                          json::field("slow_mo", &RenderArgs::slowMo),
                          json::field("music", &RenderArgs::music),
                          json::field("audio", &RenderArgs::audio),
                          json::field("caption_style", &RenderArgs::captionStyle),
                          json::field("title_card", &RenderArgs::titleCard),
                          json::field("end_card", &RenderArgs::endCard),
                          json::field("redact", &RenderArgs::redact),
                          json::field("redact_auto", &RenderArgs::redactAuto),
                          json::field("length_s", &RenderArgs::lengthS),
                          json::field("remove", &RenderArgs::remove)};
    }
};

struct ExportArgs {
    std::optional<std::string> takeId;
    // When absent, the document's presets are used, and the take's defaults only if it names none.
    std::optional<std::vector<std::string>> presets;
    std::optional<std::string> outDir;
    std::optional<bool> screenshots;
    std::optional<std::string> codec;
    std::optional<std::int64_t> fps;
    // Kept as plain text; an unknown name passes decoding and is refused by the bundle run before
    // anything is written.
    std::optional<std::string> bundle;
    std::optional<std::string> screenshotStyle;
    std::optional<bool> allSizes;
    std::optional<std::string> headline;
    std::optional<std::vector<std::string>> headlines;
    std::optional<std::string> icon;

    static auto jsonFields() {
        return std::tuple{json::field("take_id", &ExportArgs::takeId),
                          json::field("presets", &ExportArgs::presets),
                          json::field("out_dir", &ExportArgs::outDir),
                          json::field("screenshots", &ExportArgs::screenshots),
                          json::field("codec", &ExportArgs::codec),
                          json::field("fps", &ExportArgs::fps),
                          json::field("bundle", &ExportArgs::bundle),
                          json::field("screenshot_style", &ExportArgs::screenshotStyle),
                          json::field("all_sizes", &ExportArgs::allSizes),
                          json::field("headline", &ExportArgs::headline),
                          json::field("headlines", &ExportArgs::headlines),
                          json::field("icon", &ExportArgs::icon)};
    }
};

struct ScreenshotArgs {
    std::optional<std::string> takeId;
    // Milliseconds, while the storyboard's `at_s` is in seconds: the same moment is 4200 here and
    // 4.2 there.
    std::optional<std::vector<double>> atMs;
    std::optional<std::string> outDir;
    std::optional<std::string> preset;
    std::optional<std::vector<std::string>> presets;
    std::optional<std::string> bundle;
    std::optional<bool> allSizes;
    std::optional<std::string> style;
    std::optional<std::string> background;
    std::optional<std::string> format;
    std::optional<std::vector<std::string>> headlines;
    std::optional<std::string> headline;
    std::optional<std::string> icon;

    static auto jsonFields() {
        return std::tuple{json::field("take_id", &ScreenshotArgs::takeId),
                          json::field("at_ms", &ScreenshotArgs::atMs),
                          json::field("out_dir", &ScreenshotArgs::outDir),
                          json::field("preset", &ScreenshotArgs::preset),
                          json::field("presets", &ScreenshotArgs::presets),
                          json::field("bundle", &ScreenshotArgs::bundle),
                          json::field("all_sizes", &ScreenshotArgs::allSizes),
                          json::field("style", &ScreenshotArgs::style),
                          json::field("background", &ScreenshotArgs::background),
                          json::field("format", &ScreenshotArgs::format),
                          json::field("headlines", &ScreenshotArgs::headlines),
                          json::field("headline", &ScreenshotArgs::headline),
                          json::field("icon", &ScreenshotArgs::icon)};
    }
};

struct StoryboardArgs {
    std::optional<std::string> takeId;
    std::optional<std::string> preset;
    // Wider than the `int` that `Storyboard::times` takes, so the range has to be checked before
    // narrowing: 4294967308 cut to 32 bits would pass as 12. For 12 frames of a 24 s cut each
    // slice is 2 s, and the first frame is taken at 1 s.
    std::optional<std::int64_t> frames;
    // When given, these times win over `frames`. `Storyboard::times` expects a list that isn't
    // empty, so an empty one must be dealt with before that call.
    std::optional<std::vector<double>> atS;

    static auto jsonFields() {
        return std::tuple{
            json::field("take_id", &StoryboardArgs::takeId), json::field("preset", &StoryboardArgs::preset),
            json::field("frames", &StoryboardArgs::frames), json::field("at_s", &StoryboardArgs::atS)};
    }
};

}  // namespace clipmoor
