#pragma once
// Renders an audio plan to 48 kHz interleaved stereo float (left first), limited to a ceiling. The
// clips active in each stretch of frames are summed, each at its level and ramp gain (evaluated once
// per 32 frames), and the sum goes through the look-ahead limiter. The stream holds exactly
// ceil(duration × 48 kHz) frames, output frame k carrying the mix of frame k (at least the
// limiter's look-ahead, padded with silence).
//
// Sources arrive decoded to the same format, keyed by their URL; a clip whose URL has no samples, or
// the part of a clip past its file, is silent. A mixer is made for one export and read from start to
// end by one caller at a time; it neither seeks nor restarts. Nothing fails.

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <vector>

#include "Soundtrack/AudioPlan.h"
#include "Soundtrack/PeakLimiter.h"

namespace clipmoor {

// Decoded interleaved stereo 48 kHz samples of each source; shared, never changed.
using AudioSamples = std::map<std::filesystem::path, std::shared_ptr<const std::vector<float>>>;

class AudioMixer {
  public:
    static constexpr int rampBlockFrames = 32;
    static constexpr std::int64_t minimumChunkFrames = 4096;
    static constexpr std::size_t keptSamples = 1048576;

    AudioMixer(AudioPlan plan, AudioSamples samples, double ceilingDb);
    AudioMixer(const AudioMixer&) = delete;
    AudioMixer& operator=(const AudioMixer&) = delete;

    // The next limited samples: 2 × frames of them, fewer at the very end, then empty lists.
    std::vector<float> read(std::int64_t frames);

    // The unlimited sum of the plan for frames [first, first + frames), 2 × frames samples.
    std::vector<float> mix(std::int64_t first, std::int64_t frames) const;

    std::int64_t totalFrames() const { return totalFrames_; }

    // Output time in milliseconds to a frame index, halves rounded away from zero; 0 for a time
    // that is not finite.
    static std::int64_t frameAt(double ms);

  private:
    struct Voice {
        const AudioPlan::Clip* clip;
        const float* samples;
        std::int64_t sourceFrames;
        std::int64_t startFrame;
        std::int64_t endFrame;
        std::int64_t offset;
        double base;
    };

    void mixInto(std::int64_t first, std::int64_t frames, float* out) const;

    AudioPlan plan_;
    AudioSamples samples_;
    std::vector<Voice> voices_;
    PeakLimiter limiter_;
    std::int64_t position_ = 0;
    std::int64_t totalFrames_ = 0;
    std::vector<float> buffered_;
    std::size_t read_ = 0;
    bool done_ = false;
    std::vector<float> scratch_;
};

}  // namespace clipmoor
