/*
 * Computes a clip's gain at a given time, a source's level from volume and measured loudness, and
 * its bar length and loop range from downbeats. A clip's constant gain and its ramps are separate
 * factors. The ramps multiply, and each holds its end values outside its own span.
 */
#include "Soundtrack/AudioPlan.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "Soundtrack/Soundtrack.h"

namespace clipmoor {

double AudioPlan::Ramp::factor(double t) const {
    if (t <= startMs)
        return from;
    if (t >= endMs)
        return to;
    double span = endMs - startMs;
    // Up to 1 ms, p is the plain distance in ms, which avoids dividing by a tiny span.
    double p = span > 1 ? (t - startMs) / span : t - startMs;
    p = std::clamp(p, 0.0, 1.0);
    double theta = p * std::numbers::pi / 2;
    // Sine up and cosine down over the same span keep the power of a full crossfade constant: both
    // are 0.707 halfway.
    if (to >= from)
        return from + (to - from) * std::sin(theta);
    return to + (from - to) * std::cos(theta);
}

double AudioPlan::Clip::gain() const {
    return std::pow(10.0, levelDb / 20);
}

double AudioPlan::Clip::rampGain(double t) const {
    // Written so that a t that is not a number lands outside.
    if (!(t >= outStartMs && t < outEndMs))
        return 0;
    double product = 1;
    for (const Ramp& ramp : ramps)
        product *= ramp.factor(t);
    return product;
}

double AudioPlan::levelDb(double volume, std::optional<double> lufs) {
    double level = 20 * std::log10(std::max(volume, 0.0001));
    // At -70 or below the reading is ignored, since matching near silence would ask for a huge
    // boost.
    if (lufs && std::isfinite(*lufs) && *lufs > -70)
        level += Soundtrack::targetLufs - *lufs;
    return level;
}

std::vector<TimeRange> AudioPlan::voiceRanges(const std::vector<Clip>& clips) {
    std::vector<TimeRange> ranges;
    for (const Clip& clip : clips) {
        if (clip.role == Role::voice)
            ranges.push_back(TimeRange{clip.outStartMs, clip.outEndMs});
    }
    return ranges;
}

double AudioSource::barMs() const {
    std::vector<double> gaps;
    for (std::size_t i = 1; i < downbeatsMs.size(); ++i) {
        double gap = downbeatsMs[i] - downbeatsMs[i - 1];
        if (gap > 200)
            gaps.push_back(gap);
    }
    if (!gaps.empty()) {
        std::sort(gaps.begin(), gaps.end());
        // The median, the upper one for an even count, so a single missed downbeat does not
        // stretch the bar.
        return gaps[gaps.size() / 2];
    }
    // Four beats of 60000 / bpm ms: 120 bpm gives 2000.
    if (bpm && *bpm > 0)
        return 240000 / *bpm;
    return 2000;
}

TimeRange AudioSource::loopRange() const {
    if (loop && loop->startMs < loop->endMs)
        return *loop;
    std::optional<double> first;
    double last = 0;
    for (double d : downbeatsMs) {
        if (d < 0 || d > durationMs - 50)
            continue;
        if (!first)
            first = d;
        last = d;
    }
    if (first && last - *first > 4000)
        return TimeRange{*first, last};
    return TimeRange{0, durationMs};
}

}  // namespace clipmoor
