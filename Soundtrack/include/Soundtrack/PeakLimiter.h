#pragma once
// A look-ahead peak limiter for interleaved stereo float. The signal is delayed by the look-ahead;
// the gain follows the smallest gain any frame of the look-ahead window needs (a fast attack that
// is nearly complete within the window, a slow release), and a final clamp holds the ceiling for
// whatever the smoothing has not yet caught. Samples that are not finite count as silence, so no
// output is ever NaN or infinite. Not synchronised: one caller at a time.

#include <cstdint>
#include <utility>
#include <vector>

namespace clipmoor {

class PeakLimiter {
  public:
    PeakLimiter(double ceilingDb, double lookaheadMs, double releaseMs, double sampleRate);

    // One stereo frame in; appends one limited frame (the input of `lookahead` calls ago) once the
    // delay is full, nothing before.
    void process(float left, float right, std::vector<float>& out);
    // Every whole frame of an interleaved buffer; a trailing odd sample is ignored.
    std::vector<float> process(const std::vector<float>& interleaved);
    // The frames still held in the delay, limited; only the first call returns anything.
    std::vector<float> flush();

    float ceiling() const { return ceiling_; }
    int lookahead() const { return lookahead_; }
    float attack() const { return attack_; }
    float release() const { return release_; }

  private:
    // Writes a frame to `out` and returns true once the delay is full.
    bool step(float left, float right, float* out);

    float ceiling_;
    int lookahead_;
    float attack_;
    float release_;
    std::vector<float> delay_;
    int head_ = 0;
    int filled_ = 0;
    // Monotonic queue of (frame, target gain), increasing from front to back; entries before
    // windowHead_ are dead and cut away in bulk.
    std::vector<std::pair<std::int64_t, float>> window_;
    std::size_t windowHead_ = 0;
    std::int64_t frame_ = 0;
    float gain_ = 1;
    bool flushed_ = false;
};

}  // namespace clipmoor
