// Music on the output timeline: start point, level, looped passes with crossfaded seams, fade-in and
// the ending.

#include <algorithm>
#include <cmath>
#include <limits>

#include "DemoCore/errors/ToolError.h"
#include "PrintfText.h"
#include "Soundtrack/AudioPlan.h"

namespace clipmoor {

namespace {

constexpr double seamMs = 40;
constexpr double startMarginMs = 500;
constexpr double latestAutoStartMs = 3000;
constexpr double minimumLoopRemainderMs = 500;
constexpr double defaultFadeInMs = 400;
constexpr double runOutFadeCapMs = 1500;

// Without a setting the music starts on its first downbeat, unless that comes after 3000 ms; then
// it starts at 0.
double startPoint(const MusicSettings& settings, const AudioSource& source) {
    if (settings.startMs)
        return *settings.startMs;
    for (double d : source.downbeatsMs) {
        if (d >= 0)
            return d <= latestAutoStartMs ? d : 0;
    }
    return 0;
}

}  // namespace

std::vector<AudioPlan::Clip> AudioPlan::musicClips(const MusicSettings& settings, const AudioSource& source,
                                                   double durationMs) {
    using soundtrack_detail::printfText;
    double volume = settings.volume.value_or(MusicSettings::defaultVolume);
    if (!(volume >= 0 && volume <= 1)) {
        throw ToolError(std::string(codes::badRequest),
                        "music.volume must be 0-1 (1 = normal level, 0.5 ≈ -6 dB).");
    }
    if (settings.startMs &&
        !(*settings.startMs >= 0 && *settings.startMs < source.durationMs - startMarginMs)) {
        throw ToolError(
            std::string(codes::badRequest),
            printfText("music.start_ms must be 0-%.0f (the track is %.1f s).",
                       std::max(0.0, source.durationMs - startMarginMs), source.durationMs / 1000));
    }
    const double D = durationMs;
    if (volume <= 0 || !(D > 0) || !(source.durationMs > 0))
        return {};

    double level = levelDb(volume, source.lufs);
    double bar = source.barMs();
    TimeRange loop = source.loopRange();
    // A loop must hold two bars: with a bar of 500 ms, 1000 ms just passes.
    bool loopAllowed = settings.loop.value_or(true) && loop.endMs - loop.startMs >= 2 * bar;
    // The seam overlap plays the audio just before the loop start, so it can be no longer than what
    // lies before it; a loop from the very start is spliced without a crossfade.
    double overlap = std::min(seamMs, loop.startMs);
    if (overlap < 1)
        overlap = 0;
    // The next pass starts early by the overlap, so it reaches loop.startMs exactly when the old
    // one reaches loop.endMs. For a loop from 2000 to 10000 it enters at 1960, 40 ms before the
    // seam.
    double restart = loop.startMs - overlap;

    std::vector<Clip> clips;
    double trackPos = startPoint(settings, source);
    double outPos = 0;
    // A pass that is followed by another covers more than 500 ms and steps back at most 40, so
    // outPos keeps growing and the loop ends.
    while (D - 1 > 0 && outPos < D - 1) {
        // From a point within 500 ms of the loop end, or past it, the track plays on to its own
        // end instead.
        bool loops = loopAllowed && loop.endMs > trackPos + minimumLoopRemainderMs;
        double segmentEnd = loops ? loop.endMs : source.durationMs;
        double len = std::min(D - outPos, segmentEnd - trackPos);
        if (!(len > 1))
            break;
        Clip clip;
        clip.role = Role::music;
        clip.source = source;
        clip.trackStartMs = trackPos;
        clip.outStartMs = outPos;
        clip.outEndMs = outPos + len;
        clip.levelDb = level;
        if (!clips.empty() && overlap > 0)
            clip.ramps.push_back(Ramp{outPos, outPos + overlap, 0, 1});
        if (!loops || outPos + len >= D - 1) {
            clips.push_back(std::move(clip));
            break;
        }
        if (overlap > 0)
            clip.ramps.push_back(Ramp{outPos + len - overlap, outPos + len, 1, 0});
        clips.push_back(std::move(clip));
        outPos = outPos + len - overlap;
        trackPos = restart;
    }
    if (clips.empty())
        return {};

    double fadeIn = settings.fadeInMs.value_or(defaultFadeInMs);
    if (fadeIn > 0)
        clips.front().ramps.push_back(Ramp{0, std::min(fadeIn, D / 2), 0, 1});

    double lastEnd = clips.back().outEndMs;
    // The track ran out before the video. A clean ending is left alone; otherwise it fades over
    // 1500 ms or half of the music's length, whichever is less.
    if (lastEnd < D - 1) {
        if (!source.cleanEnding) {
            double f = std::min(lastEnd / 2, runOutFadeCapMs);
            clips.back().ramps.push_back(Ramp{lastEnd - f, lastEnd, 1, 0});
        }
    } else {
        TimeRange fade = fadeOutRange(settings, clips, bar, D);
        // A seam can fall inside the fade, so every pass that reaches into it gets the same ramp.
        for (Clip& clip : clips) {
            if (clip.outEndMs > fade.startMs)
                clip.ramps.push_back(Ramp{fade.startMs, fade.endMs, 1, 0});
        }
    }
    return clips;
}

// Picks where the closing fade starts; it ends at D. A set length is limited to 0 to D. Otherwise
// it is two bars, held to 1500 to 4000 ms, and the start moves to a nearby downbeat.
TimeRange AudioPlan::fadeOutRange(const MusicSettings& settings, const std::vector<Clip>& clips, double barMs,
                                  double durationMs) {
    const double D = durationMs;
    if (settings.fadeOutMs) {
        double length = std::min(std::max(*settings.fadeOutMs, 0.0), D);
        return TimeRange{D - length, D};
    }
    double length = 2 * barMs;
    if (length <= 1500)
        length = 1500;
    if (length > 4000)
        length = 4000;
    double target = D - length;

    std::optional<double> nearest;
    for (const Clip& clip : clips) {
        for (double d : clip.source.downbeatsMs) {
            // Track time to output time: downbeat 4000 in a pass with track start 1960 and output
            // start 9960 lands at 12000.
            double m = d - clip.trackStartMs + clip.outStartMs;
            if (m < clip.outStartMs || m >= clip.outEndMs)
                continue;
            if (!nearest || std::abs(m - target) < std::abs(*nearest - target))
                nearest = m;
        }
    }
    double start = target;
    // The downbeat must be within half a bar and leave 1000 to 5000 ms. With D = 30000 and a 2000
    // ms bar the target is 26000, so a downbeat at 25400 is taken.
    if (nearest && std::abs(*nearest - target) <= barMs / 2 && D - *nearest >= 1000 && D - *nearest <= 5000) {
        start = *nearest;
    }
    return TimeRange{std::max(start, 0.0), D};
}

}  // namespace clipmoor
