/*
 * Builds the audio plan of a video from its music and its extra audio entries, all placed in
 * output time. Music clips are laid out first, entries are then anchored to a step or a start time
 * and scheduled, and volume ranges are applied to the music before both groups are joined for
 * ducking. Entries that can't be placed are left out with a warning instead of failing the plan.
 */
#include "RenderCore/PlanAudio.h"

#include <string>
#include <vector>

#include "Text.h"

namespace clipmoor {

namespace {
constexpr double stepLeadMs = 200;
constexpr double defaultDuckDb = -12;
}  // namespace

AudioPlan planAudio(const TakeLog& log, const RenderDocument& document, const EditTimeline& timeline,
                    const ResolvedAudio& resolved) {
    const double D = timeline.durationMs();
    std::string musicWarning;
    std::vector<AudioPlan::Clip> music;
    if (document.music && resolved.music) {
        music = AudioPlan::musicClips(*document.music, *resolved.music, D);
        // The tolerance of 1 ms keeps rounding from causing a warning about silence.
        if (!music.empty() && music.back().outEndMs < D - 1)
            musicWarning = rendertext::printf("The music ends at %.1f s (loop is off); the rest is silent.",
                                              music.back().outEndMs / 1000);
    }

    std::vector<std::string> warnings;
    if (!musicWarning.empty())
        warnings.push_back(musicWarning);
    std::vector<AudioPlan::Clip> entries;
    const std::vector<AudioClip> audio = document.audio.value_or(std::vector<AudioClip>{});
    for (std::size_t i = 0; i < audio.size(); ++i) {
        const AudioClip& entry = audio[i];
        const auto index = static_cast<std::int64_t>(i);
        const auto source = resolved.clips.find(index);
        // An entry without a resolved source is skipped without a warning. The key is the position
        // in document.audio, so skipped entries don't shift the numbers of later ones.
        if (source == resolved.clips.end())
            continue;
        const std::string cutAway =
            rendertext::printf("audio[%d]: its start is cut away by the trim; left out.", i);
        std::optional<double> start;
        if (entry.step) {
            const TakeStep* step = nullptr;
            for (const TakeStep& s : log.steps)
                if (s.index == *entry.step) {
                    step = &s;
                    break;
                }
            // The sound leads its step by 200 ms but can't start before the video: a step at 1500
            // gives 1300, one at 120 gives 0. An unknown step or one without a visible time leaves
            // start empty.
            if (step != nullptr)
                if (const auto out = timeline.visibleOutMs(step->tMs))
                    start = *out - stepLeadMs > 0 ? *out - stepLeadMs : 0;
        } else {
            start = timeline.keptOutMs(entry.startMs.value_or(0));
        }
        if (!start) {
            warnings.push_back(cutAway);
            continue;
        }
        auto clip = AudioPlan::segment(entry, index, source->second, *start, D);
        if (!clip) {
            warnings.push_back(
                rendertext::printf("audio[%d]: starts after the end of the video; left out.", i));
            continue;
        }
        entries.push_back(std::move(*clip));
    }

    AudioPlan::Scheduled scheduled = AudioPlan::schedule(std::move(entries), D);

    // Ranges are in recording time and need the last segment's end, so an empty timeline must not
    // get here.
    if (document.music && document.music->volumeRanges && !timeline.segments.empty()) {
        const double lastRaw = timeline.segments.back().rawEndMs;
        std::vector<VolumeRange> ranges;
        for (const VolumeRange& range : *document.music->volumeRanges) {
            if (range.fromMs > lastRaw)
                continue;
            const auto from = timeline.outMs(range.fromMs);
            if (!from)
                continue;
            // A range that outlasts the recording runs to the end of the video: with a last raw
            // end of 10000, a range from 8000 to 12000 ends at D.
            const double to = range.toMs <= lastRaw ? timeline.outMs(range.toMs).value_or(D) : D;
            // Drops ranges that have no length left once mapped to output time.
            if (to > *from)
                ranges.push_back({*from, to, range.volume});
        }
        music = AudioPlan::applyVolumeRanges(ranges, std::move(music));
    }

    std::vector<AudioPlan::Clip> all = std::move(music);
    all.insert(all.end(), scheduled.clips.begin(), scheduled.clips.end());
    const double duckDb = document.music && document.music->duckDb ? *document.music->duckDb : defaultDuckDb;
    AudioPlan plan;
    plan.clips = AudioPlan::duck(std::move(all), duckDb);
    plan.durationMs = D;
    plan.warnings = std::move(warnings);
    // Warnings keep a fixed order: music, then entries by index, then those from scheduling.
    plan.warnings.insert(plan.warnings.end(), scheduled.warnings.begin(), scheduled.warnings.end());
    return plan;
}

}  // namespace clipmoor
