// Voice and sound clips from the render document's audio entries, their scheduling, the music's
// volume ranges and ducking under voice.

#include <algorithm>
#include <cmath>
#include <string>

#include "DemoCore/errors/ToolError.h"
#include "PrintfText.h"
#include "Soundtrack/AudioPlan.h"

namespace clipmoor {

namespace {

using soundtrack_detail::printfText;

constexpr double minimumLengthMs = 50;
constexpr double defaultFadeMs = 30;
constexpr double cutFadeOutMs = 250;
constexpr double voiceGapMs = 150;
constexpr double moveRoomMs = 300;
// Half a ramp: each ramp is centred on its range edge and lasts up to 300 ms.
constexpr double rangeEdgeMs = 150;
constexpr double duckDownMs = 250;
constexpr double duckReturnMs = 450;
constexpr double duckMergeMs = 500;

long long itemNumber(const AudioPlan::Clip& clip) {
    return static_cast<long long>(clip.item.value_or(0));
}

}  // namespace

// Turns one entry into a clip on the output timeline. A bad volume or trim throws, and is checked
// before the silent case, so a muted entry with a bad trim still fails. nullopt means there is
// nothing to hear: volume 0, or no more than 50 ms left before the end.
std::optional<AudioPlan::Clip> AudioPlan::segment(const AudioClip& entry, std::int64_t index,
                                                  const AudioSource& source, double startMs,
                                                  double durationMs) {
    double volume = entry.volume.value_or(1);
    // Negated so that NaN is rejected too.
    if (!(volume >= 0 && volume <= 1)) {
        throw ToolError(std::string(codes::badRequest),
                        "audio[" + std::to_string(index) + "].volume must be 0-1.");
    }
    double trimStart = entry.trimStartMs.value_or(0);
    double trimEnd = entry.trimEndMs.value_or(source.durationMs);
    // A trim end past the file is capped: 500 to 9000 in a 3000 ms file leaves 2500.
    double length = std::min(source.durationMs, trimEnd) - trimStart;
    if (!(trimStart >= 0) || !(length >= minimumLengthMs)) {
        throw ToolError(
            std::string(codes::badRequest),
            printfText("audio[%lld]: trim_start_ms/trim_end_ms must leave part of the file (it is "
                       "%.1f s long).",
                       static_cast<long long>(index), source.durationMs / 1000));
    }
    if (volume == 0)
        return std::nullopt;
    const double D = durationMs;
    double outStart = std::max(0.0, startMs);
    if (D - minimumLengthMs <= outStart)
        return std::nullopt;
    double fullEnd = outStart + length;
    double outEnd = std::min(D, fullEnd);
    bool cut = fullEnd > D + 1;

    Clip clip;
    clip.role = entry.ducksMusic() ? Role::voice : Role::sound;
    clip.source = source;
    clip.trackStartMs = trimStart;
    clip.outStartMs = outStart;
    clip.outEndMs = outEnd;
    clip.levelDb = levelDb(volume, source.lufs);
    clip.item = index;
    clip.intendedMs = length;

    // Each fade gets at most half the clip, so the two never overlap.
    double half = (outEnd - outStart) / 2;
    double fadeIn = entry.fadeInMs.value_or(defaultFadeMs);
    if (fadeIn > 0)
        clip.ramps.push_back(Ramp{outStart, outStart + std::min(fadeIn, half), 0, 1});
    double fadeOut = cut ? cutFadeOutMs : defaultFadeMs;
    // A clip cut by the video's end fades for 250 ms or more, even when 0 was asked for, as far as
    // half the clip allows; otherwise the asked length holds.
    if (entry.fadeOutMs)
        fadeOut = cut && *entry.fadeOutMs <= cutFadeOutMs ? cutFadeOutMs : *entry.fadeOutMs;
    if (fadeOut > 0)
        clip.ramps.push_back(Ramp{outEnd - std::min(half, fadeOut), outEnd, 1, 0});
    return clip;
}

// Lays voices one after another with at least 150 ms between them, by moving a voice later when
// the one before is not done; clips of other roles pass through and may overlap. The stable sort
// keeps the given order for equal starts. cursor is the earliest start for the next voice, and a
// dropped voice leaves it alone.
AudioPlan::Scheduled AudioPlan::schedule(std::vector<Clip> clips, double durationMs) {
    const double D = durationMs;
    std::stable_sort(clips.begin(), clips.end(),
                     [](const Clip& a, const Clip& b) { return a.outStartMs < b.outStartMs; });
    Scheduled result;
    double cursor = 0;
    for (Clip& clip : clips) {
        if (clip.role != Role::voice) {
            result.clips.push_back(std::move(clip));
            continue;
        }
        if (cursor > clip.outStartMs) {
            if (!(D - moveRoomMs > cursor)) {
                result.warnings.push_back(
                    "audio[" + std::to_string(itemNumber(clip)) +
                    "]: no room left after the previous segment; dropped. Trim the earlier "
                    "segments or anchor this one later.");
                continue;
            }
            // With a voice ending at 4000 the cursor is 4150, so a clip asked for at 3000 moves by
            // 1150.
            double s = cursor - clip.outStartMs;
            result.warnings.push_back(printfText(
                "audio[%lld]: starts %.1f s later than asked, after the previous segment (set duck: false to "
                "let sound effects overlap).",
                itemNumber(clip), s / 1000));
            clip.outStartMs += s;
            // Ramps hold absolute output times, so they must move with the clip.
            for (Ramp& ramp : clip.ramps) {
                ramp.startMs += s;
                ramp.endMs += s;
            }
            // Any fade-out of the clip's own now ends past D, so another one ending at D is added.
            // With 400 ms left h is 200 and the fade starts at D - 200.
            if (clip.outEndMs + s > D) {
                double h = (D - clip.outStartMs) / 2;
                double f = h < cutFadeOutMs ? D - h : D - cutFadeOutMs;
                clip.ramps.push_back(Ramp{f, D, 1, 0});
            }
            clip.outEndMs = std::min(D, clip.outEndMs + s);
        }
        double placed = clip.outEndMs - clip.outStartMs;
        double full = clip.intendedLengthMs();
        if (full > placed + 1) {
            result.warnings.push_back(printfText("audio[%lld]: cut %.1f s short by the end of the video.",
                                                 itemNumber(clip), (full - placed) / 1000));
        }
        cursor = clip.outEndMs + voiceGapMs;
        result.clips.push_back(std::move(clip));
    }
    return result;
}

std::vector<AudioPlan::Clip> AudioPlan::applyVolumeRanges(const std::vector<VolumeRange>& ranges,
                                                          std::vector<Clip> clips) {
    for (Clip& clip : clips) {
        if (clip.role != Role::music)
            continue;
        for (const VolumeRange& range : ranges) {
            if (!(range.toMs > clip.outStartMs && range.fromMs < clip.outEndMs))
                continue;
            // The edges may not overlap: the way back up would start before the way down ended and
            // their product would overshoot (by the reciprocal of the volume).
            double length = range.toMs - range.fromMs;
            if (!(length > 0))
                continue;
            double edge = std::min(rangeEdgeMs, length / 2);
            // The floor keeps 1 / v finite when the volume is 0.
            double v = std::max(range.volume, 0.0001);
            // Ramps hold their end value, so the second must undo the first: at v = 0.25 the
            // product goes from 1 to 0.25, then to 0.25 * 4 = 1.
            clip.ramps.push_back(Ramp{range.fromMs - edge, range.fromMs + edge, 1, v});
            clip.ramps.push_back(Ramp{range.toMs - edge, range.toMs + edge, 1, 1 / v});
        }
    }
    return clips;
}

// Lowers music by duckDb under voices. Zero, a positive value or NaN leaves the clips as they are.
std::vector<AudioPlan::Clip> AudioPlan::duck(std::vector<Clip> clips, double duckDb) {
    if (!(duckDb < 0))
        return clips;
    double g = std::pow(10.0, duckDb / 20);
    std::vector<const Clip*> voices;
    for (const Clip& clip : clips) {
        if (clip.role == Role::voice)
            voices.push_back(&clip);
    }
    std::stable_sort(voices.begin(), voices.end(),
                     [](const Clip* a, const Clip* b) { return a->outStartMs < b->outStartMs; });
    std::vector<TimeRange> spans;
    for (const Clip* voice : voices) {
        // Starts early so that the music is already down when the voice begins.
        TimeRange span{voice->outStartMs - duckDownMs, voice->outEndMs + duckReturnMs};
        // Close spans merge, so the music stays down: voices ending at 1000 and starting at 2000
        // give 1450 + 500 >= 1750. This looks only at the last span, hence the sort by start.
        if (!spans.empty() && spans.back().endMs + duckMergeMs >= span.startMs) {
            spans.back().endMs = std::max(spans.back().endMs, span.endMs);
        } else {
            spans.push_back(span);
        }
    }
    for (Clip& clip : clips) {
        if (clip.role != Role::music)
            continue;
        for (const TimeRange& span : spans) {
            if (!(span.startMs < clip.outEndMs && span.endMs > clip.outStartMs))
                continue;
            clip.ramps.push_back(Ramp{span.startMs, span.startMs + duckDownMs, 1, g});
            clip.ramps.push_back(Ramp{span.endMs - duckReturnMs, span.endMs, 1, 1 / g});
        }
    }
    return clips;
}

}  // namespace clipmoor
