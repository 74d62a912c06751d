/*
 * Turns a render plan and its document into the short texts and small JSON objects that describe a
 * render to the caller. The functions share no state and just read what they are given, so they
 * can be called in any order. Times arrive in milliseconds and are mostly printed as seconds with
 * one decimal, while step indexes count from 0 and are shown from 1. With nothing to report, some
 * parts give null and others an empty array.
 */
#include "ExportKit/studio/RenderSummaries.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "DemoCore/json/EnumTexts.h"
#include "Soundtrack/MusicCatalog.h"

namespace clipmoor::RenderSummaries {

namespace {

using Array = JSONValue::Array;
using Object = JSONValue::Object;

// The speed reasons in the render's summary sentences ("slow mo", where the plan's JSON says "slow_mo").
constexpr json::EnumTexts<RateZone::Reason, 7> reasonWords{{
    {RateZone::Reason::action, "action"},
    {RateZone::Reason::idle, "idle"},
    {RateZone::Reason::typing, "typing"},
    {RateZone::Reason::wait, "wait"},
    {RateZone::Reason::slowMo, "slow mo"},
    {RateZone::Reason::manual, "manual"},
    {RateZone::Reason::intro, "intro"},
}};

std::string_view reasonName(RateZone::Reason reason) {
    return json::textOf(reasonWords, reason);
}

std::string_view styleName(RedactRegion::Style style) {
    return json::toString(style);
}

// Ends in a space so callers can append their text directly: 1500 and 4000 give "1.5-4.0 s ".
std::string span(double startMs, double endMs) {
    return fmt::format("{:.1f}-{:.1f} s ", startMs / 1000, endMs / 1000);
}

// Halves away from zero, to a whole number.
double roundWhole(double value) {
    return std::round(value);
}

}  // namespace

std::string stepNumber(std::int64_t index) {
    // Adding 1 to the largest index would overflow, which is undefined for signed integers, so
    // that one number is written out as text.
    if (index == std::numeric_limits<std::int64_t>::max())
        return "9223372036854775808";
    return std::to_string(index + 1);
}

// Halves go away from zero: 0.25 gives 0.3 and -0.25 gives -0.3.
double roundTenth(double value) {
    return std::round(value * 10) / 10;
}

JSONValue speed(const RenderPlan& plan) {
    Array out;
    for (const RateZone& zone : plan.timeline.zones) {
        // Zones within 0.01 of normal speed are left out, so 1.005 is skipped and 1.5 is listed.
        // Written as a negation, the test also skips a rate that is not a number.
        if (!(std::abs(zone.rate - 1) > 0.01))
            continue;
        // The rate keeps two significant digits, not two decimals: 0.333 prints as 0.33 and 8 as
        // 8.
        out.emplace_back(fmt::format("{:.1f}-{:.1f} s ×{:.2g} {}", zone.rawStartMs / 1000,
                                     zone.rawEndMs / 1000, zone.rate, reasonName(zone.reason)));
    }
    return JSONValue(std::move(out));
}

JSONValue zooms(const RenderPlan& plan) {
    Array out;
    for (const ZoomBlock& zoom : plan.rawZooms) {
        std::string text = fmt::format("{:.1f}-{:.1f} s ×{:.2f} at ({:.2f}, {:.2f})", zoom.startMs / 1000,
                                       zoom.endMs / 1000, zoom.scale, zoom.center.x, zoom.center.y);
        if (zoom.step)
            text += " step " + stepNumber(*zoom.step);
        out.emplace_back(std::move(text));
    }
    return JSONValue(std::move(out));
}

JSONValue captions(const RenderPlan& plan) {
    Array out;
    for (const CaptionCue& cue : plan.cues)
        out.emplace_back(span(cue.startMs, cue.endMs) + cue.text);
    return JSONValue(std::move(out));
}

std::string audioClipLabel(const AudioPlan::Clip& clip, const RenderDocument& document) {
    // The item is an index into the document's audio list, which may be absent or shorter than the
    // plan expects. The test for a negative value must come before the cast, which would turn -1
    // into a huge number.
    if (clip.item && document.audio && *clip.item >= 0 &&
        static_cast<std::size_t>(*clip.item) < document.audio->size()) {
        // Shows the file name without its folders, and the index as stored, from 0: "audio[0]
        // intro.wav".
        const std::string& file = (*document.audio)[static_cast<std::size_t>(*clip.item)].file;
        return "audio[" + std::to_string(*clip.item) + "] " + std::filesystem::path(file).filename().string();
    }
    return "clip";
}

JSONValue audio(const RenderPlan& plan, const RenderDocument& document) {
    // Music or audio set in the document but yielding no clips still gets the full object, so the
    // plan's warnings are not lost behind "silent".
    if (plan.audio.clips.empty() && !document.music && !document.audio)
        return JSONValue("silent (no music or audio segments; App Previews get a silent stereo track)");
    Object out;
    if (document.music) {
        const MusicSettings& music = *document.music;
        std::string label = "?";
        const MusicTrack* track = nullptr;
        if (music.track) {
            for (const MusicTrack& candidate : MusicCatalog::tracks()) {
                if (candidate.id == *music.track)
                    track = &candidate;
            }
        }
        // A catalogue track wins over a file. With neither a matching track nor a file the label
        // stays "?", followed by the volume.
        if (track)
            label = track->title + " (" + track->id + ")";
        else if (music.file)
            label = *music.file;
        out.emplace("music", label + fmt::format(", volume {:.2f}",
                                                 music.volume.value_or(MusicSettings::defaultVolume)));
    }
    Array clips;
    for (const AudioPlan::Clip& clip : plan.audio.clips) {
        // Music already has its own entry above, so just the other clips are listed.
        if (clip.role == AudioPlan::Role::music)
            continue;
        std::string text = span(clip.outStartMs, clip.outEndMs) + audioClipLabel(clip, document);
        if (clip.role == AudioPlan::Role::voice)
            text += ", ducks the music";
        clips.emplace_back(std::move(text));
    }
    if (!clips.empty())
        out.emplace("clips", std::move(clips));
    out.emplace("loudness", "mixed to -16 LUFS, peaks under -1.5 dBFS; music ducks under segments");
    if (!plan.audio.warnings.empty()) {
        Array warnings;
        for (const std::string& warning : plan.audio.warnings)
            warnings.emplace_back(warning);
        out.emplace("warnings", std::move(warnings));
    }
    return JSONValue(std::move(out));
}

JSONValue cards(const RenderPlan& plan) {
    // Null stands for no cards, so an array from here is never empty.
    if (plan.cards.empty())
        return JSONValue(nullptr);
    Array out;
    for (const CardShow& card : plan.cards) {
        out.emplace_back(span(card.startMs, card.endMs) + (card.isTitle ? "title card" : "end card") + " \"" +
                         card.card.title + "\"");
    }
    return JSONValue(std::move(out));
}

std::string redactRegion(const RedactRegion& region) {
    std::string when = "whole take";
    // One bound is enough to print a range: only a start of 1500 gives "1.5-end s", only an end of
    // 2000 gives "0.0-2.0 s". With neither, the region covers the whole take.
    if (region.fromMs || region.toMs) {
        when = fmt::format("{:.1f}-", region.fromMs.value_or(0) / 1000) +
               (region.toMs ? fmt::format("{:.1f}", *region.toMs / 1000) : std::string("end")) + " s";
    }
    return fmt::format("{} @{:.0f},{:.0f},{:.0f},{:.0f}, {}",
                       styleName(region.style.value_or(RedactRegion::Style::blur)), region.rect.x,
                       region.rect.y, region.rect.width, region.rect.height, when);
}

JSONValue redact(const std::optional<std::vector<RedactRegion>>& regions) {
    // Null means no list was given, while a list without regions gives an empty array; the two
    // stay distinct.
    if (!regions)
        return JSONValue(nullptr);
    Array out;
    for (const RedactRegion& region : *regions)
        out.emplace_back(redactRegion(region));
    return JSONValue(std::move(out));
}

JSONValue remove(const RenderDocument& document, const TakeLog& log) {
    Array out;
    for (const TimeRange& range : EditTimeline::removedRanges(document.remove, log)) {
        std::vector<std::int64_t> numbers;
        for (const TakeStep& step : log.steps) {
            // The range includes its start but not its end: with 1000 to 2000, a step at 1000 is
            // removed and one at 2000 stays.
            if (step.tMs >= range.startMs && step.tMs < range.endMs)
                numbers.push_back(step.index + 1);
        }
        // Step numbers come out ascending, whatever order the log holds the steps in.
        std::sort(numbers.begin(), numbers.end());
        Array steps(numbers.begin(), numbers.end());
        out.emplace_back(JSONValue::object({{"from_ms", roundWhole(range.startMs)},
                                            {"to_ms", roundWhole(range.endMs)},
                                            {"steps_removed", JSONValue(std::move(steps))}}));
    }
    return JSONValue(std::move(out));
}

// Gives no value when nothing is hidden, so callers can leave the note out. Indexes 0 and 3 read
// "Step(s) 1, 4".
std::optional<std::string> hiddenCaptionsNote(const RenderPlan& plan) {
    if (plan.hiddenCaptions.empty())
        return std::nullopt;
    std::string steps;
    for (std::int64_t index : plan.hiddenCaptions) {
        if (!steps.empty())
            steps += ", ";
        steps += stepNumber(index);
    }
    return "Step(s) " + steps +
           ": the caption is left out of this preset because the keyboard is up and the only free space is "
           "taken "
           "by the focused field. Shorten the caption or re-plan the step to show it.";
}

}  // namespace clipmoor::RenderSummaries
