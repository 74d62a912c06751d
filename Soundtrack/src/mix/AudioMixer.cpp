/*
 * Sums the plan's clips into interleaved stereo frames and streams the sum through a peak limiter.
 * The constructor turns each clip that has samples into a voice with frame positions, and mixInto
 * adds the part of each voice that falls in a requested range. mix returns that raw sum and
 * changes no state, while read advances position_, feeds the limiter and hands out buffered_ in
 * order. Voices point into plan_ and at the sample data, so neither may change while the mixer is
 * in use.
 */
#include "Soundtrack/AudioMixer.h"

#include <algorithm>
#include <cmath>

#include "Soundtrack/Soundtrack.h"

namespace clipmoor {

namespace {
constexpr double lookaheadMs = 5;
constexpr double releaseMs = 150;
}  // namespace

std::int64_t AudioMixer::frameAt(double ms) {
    double frames = ms / 1000 * Soundtrack::sampleRate;
    if (!std::isfinite(frames))
        return 0;
    return static_cast<std::int64_t>(std::round(frames));
}

AudioMixer::AudioMixer(AudioPlan plan, AudioSamples samples, double ceilingDb)
    : plan_(std::move(plan)),
      samples_(std::move(samples)),
      limiter_(ceilingDb, lookaheadMs, releaseMs, Soundtrack::sampleRate) {
    // Rounded up so that a part frame still counts: 10.01 ms is 480.48 frames and gives 481. A
    // negative or non-finite duration gives 0.
    double total = std::ceil(plan_.durationMs / 1000 * Soundtrack::sampleRate);
    totalFrames_ = std::isfinite(total) && total > 0 ? static_cast<std::int64_t>(total) : 0;
    for (const AudioPlan::Clip& clip : plan_.clips) {
        auto found = samples_.find(clip.source.url);
        if (found == samples_.end() || !found->second)
            continue;
        Voice voice;
        voice.clip = &clip;
        voice.samples = found->second->data();
        voice.sourceFrames = static_cast<std::int64_t>(found->second->size() / 2);
        voice.startFrame = frameAt(clip.outStartMs);
        voice.endFrame = frameAt(clip.outEndMs);
        // Output frame plus offset is the source frame. A clip placed at frame 48000 with track
        // start 0 has offset -48000, so frame 48000 plays source frame 0.
        voice.offset = frameAt(clip.trackStartMs) - voice.startFrame;
        voice.base = clip.gain();
        voices_.push_back(voice);
    }
}

// Adds to out, so the caller must zero it first; out holds 2 * frames floats.
void AudioMixer::mixInto(std::int64_t first, std::int64_t frames, float* out) const {
    const std::int64_t last = first + frames;
    for (const Voice& voice : voices_) {
        std::int64_t from = std::max(voice.startFrame, first);
        std::int64_t to = std::min(voice.endFrame, last);
        for (std::int64_t block = from; block < to; block += rampBlockFrames) {
            std::int64_t blockEnd = std::min(block + rampBlockFrames, to);
            // The gain is taken once, at the middle of the block, and held for the whole block.
            double middleMs = static_cast<double>(block + blockEnd) / 2 / Soundtrack::sampleRate * 1000;
            float factor = static_cast<float>(voice.clip->rampGain(middleMs) * voice.base);
            if (factor == 0 || !std::isfinite(factor))
                continue;
            // Frames before the file's start or past its last whole frame add nothing.
            std::int64_t k0 = std::max(block, -voice.offset);
            std::int64_t k1 = std::min(blockEnd, voice.sourceFrames - voice.offset);
            if (k1 <= k0)
                continue;
            const float* source = voice.samples + 2 * (k0 + voice.offset);
            float* target = out + 2 * (k0 - first);
            for (std::int64_t i = 0; i < 2 * (k1 - k0); ++i)
                target[i] += source[i] * factor;
        }
    }
}

std::vector<float> AudioMixer::mix(std::int64_t first, std::int64_t frames) const {
    std::vector<float> out(2 * static_cast<std::size_t>(std::max<std::int64_t>(frames, 0)), 0.0f);
    if (frames > 0)
        mixInto(first, frames, out.data());
    return out;
}

std::vector<float> AudioMixer::read(std::int64_t frames) {
    frames = std::max<std::int64_t>(frames, 0);
    const std::size_t wanted = 2 * static_cast<std::size_t>(frames);
    const std::int64_t chunk = std::max(frames, minimumChunkFrames);
    while (buffered_.size() - read_ < wanted && !done_) {
        std::int64_t remaining = totalFrames_ - position_;
        if (remaining <= 0) {
            // The limiter still holds its lookahead; without this the last frames would be lost.
            // done_ keeps later reads from flushing again.
            std::vector<float> tail = limiter_.flush();
            buffered_.insert(buffered_.end(), tail.begin(), tail.end());
            done_ = true;
            break;
        }
        std::int64_t n = std::min(remaining, chunk);
        scratch_.assign(2 * static_cast<std::size_t>(n), 0.0f);
        mixInto(position_, n, scratch_.data());
        for (std::size_t i = 0; i < scratch_.size(); i += 2)
            limiter_.process(scratch_[i], scratch_[i + 1], buffered_);
        position_ += n;
    }
    std::size_t end = std::min(buffered_.size(), read_ + wanted);
    std::vector<float> result(buffered_.begin() + static_cast<std::ptrdiff_t>(read_),
                              buffered_.begin() + static_cast<std::ptrdiff_t>(end));
    read_ = end;
    // Erasing shifts the rest of the buffer, so it waits until enough has been read.
    if (end > keptSamples) {
        buffered_.erase(buffered_.begin(), buffered_.begin() + static_cast<std::ptrdiff_t>(end));
        read_ = 0;
    }
    return result;
}

}  // namespace clipmoor
