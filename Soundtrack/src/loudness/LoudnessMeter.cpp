/*
 * Collects K-weighted energy in 100 ms steps and turns the steps into gated loudness on request.
 * Each sample passes the shelf, then the high pass, and its square joins the running sum of its
 * channel. Filter state, sums and frame count carry over between calls, so where the audio is
 * split does not matter. Computing a result changes nothing, so it can be asked for midway and
 * feeding can go on.
 */
#include "Soundtrack/LoudnessMeter.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace clipmoor {

namespace {

constexpr double absoluteGateLufs = -70;
constexpr double relativeGateLu = 10;
constexpr double blockOffset = -0.691;

// Expects the channels' mean squares already added together: 1.0 gives -0.691 and 0.01 gives
// -20.691.
double blockLoudness(double meanSquare) {
    return 10 * std::log10(meanSquare) + blockOffset;
}

}  // namespace

std::array<LoudnessMeter::Biquad, 2> LoudnessMeter::kWeighting(double sampleRate) {
    Biquad shelf;
    {
        // The sample rate enters only through this tangent. Dividing by a0 below gives the a0 = 1
        // form that Biquad::run assumes.
        const double K = std::tan(5284.078578647628 / sampleRate);
        const double Q = 0.7071752369554196;
        const double Vh = 1.5848647011308556;
        const double Vb = 1.2587209302325617;
        const double a0 = 1 + K / Q + K * K;
        shelf.b0 = (Vh + Vb * K / Q + K * K) / a0;
        shelf.b1 = 2 * (K * K - Vh) / a0;
        shelf.b2 = (Vh - Vb * K / Q + K * K) / a0;
        shelf.a1 = 2 * (K * K - 1) / a0;
        shelf.a2 = (1 - K / Q + K * K) / a0;
    }
    Biquad highPass;
    {
        const double K = std::tan(119.8061151453059 / sampleRate);
        const double Q = 0.5003270373238773;
        const double a0 = 1 + K / Q + K * K;
        // These sum to zero, so a constant offset in the signal is removed.
        highPass.b0 = 1;
        highPass.b1 = -2;
        highPass.b2 = 1;
        highPass.a1 = 2 * (K * K - 1) / a0;
        highPass.a2 = (1 - K / Q + K * K) / a0;
    }
    return {shelf, highPass};
}

// The step length is cut to whole frames: 11025 Hz gives 1102. A rate below 10 gives 0, and
// process then ignores its input.
LoudnessMeter::LoudnessMeter(double sampleRate)
    : sampleRate_(sampleRate),
      filters_{kWeighting(sampleRate), kWeighting(sampleRate)},
      stepFrames_(static_cast<std::int64_t>(sampleRate / 10)) {}

void LoudnessMeter::process(std::span<const float> samples) {
    const std::size_t frames = samples.size() / 2;
    if (frames == 0 || stepFrames_ <= 0)
        return;
    // Working copies in locals keep the filter state in registers across the loop.
    auto [shelfL, passL] = filters_[0];
    auto [shelfR, passR] = filters_[1];
    double sumL = blockSum_[0];
    double sumR = blockSum_[1];
    double peak = peak_;
    std::int64_t count = count_;
    const float* in = samples.data();
    constexpr float largest = std::numeric_limits<float>::max();
    for (std::size_t f = 0; f < frames; ++f) {
        float rawL = in[2 * f];
        float rawR = in[2 * f + 1];
        // The comparison is false for NaN and infinity alike. Let through, either would stay in
        // the filter state and spoil every later sample.
        double xl = std::fabs(rawL) <= largest ? rawL : 0.0;
        double xr = std::fabs(rawR) <= largest ? rawR : 0.0;
        peak = std::max(peak, std::max(std::fabs(xl), std::fabs(xr)));
        double yl = passL.run(shelfL.run(xl));
        double yr = passR.run(shelfR.run(xr));
        sumL += yl * yl;
        sumR += yr * yr;
        if (++count == stepFrames_) {
            // The channels are added, not averaged, so the same signal on both sides reads about 3
            // dB louder than on one.
            steps_.push_back((sumL + sumR) / static_cast<double>(stepFrames_));
            sumL = 0;
            sumR = 0;
            count = 0;
        }
    }
    // The loop worked on copies; without this the next call would resume from stale state.
    filters_[0] = {shelfL, passL};
    filters_[1] = {shelfR, passR};
    blockSum_ = {sumL, sumR};
    peak_ = peak;
    count_ = count;
}

LoudnessMeter::Result LoudnessMeter::result() const {
    Result result{-std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()};
    if (peak_ > 0)
        result.samplePeakDb = 20 * std::log10(peak_);

    std::vector<double> kept;
    // Each block is four steps and starts one step after the last: 10 steps give 7 blocks, fewer
    // than 4 give none.
    for (std::size_t i = 0; i + 4 <= steps_.size(); ++i) {
        double z = (steps_[i] + steps_[i + 1] + steps_[i + 2] + steps_[i + 3]) / 4;
        if (z > 0 && blockLoudness(z) > absoluteGateLufs)
            kept.push_back(z);
    }
    if (kept.empty())
        return result;
    double sum = 0;
    for (double z : kept)
        sum += z;
    // The mean is taken over power, not decibels. Blocks at -20 and -50 average about -23, so the
    // threshold is about -33 and only the first counts.
    double threshold = blockLoudness(sum / static_cast<double>(kept.size())) - relativeGateLu;
    double gatedSum = 0;
    std::size_t gatedCount = 0;
    for (double z : kept) {
        if (blockLoudness(z) > threshold) {
            gatedSum += z;
            ++gatedCount;
        }
    }
    if (gatedCount > 0)
        result.integrated = blockLoudness(gatedSum / static_cast<double>(gatedCount));
    return result;
}

LoudnessMeter::Result LoudnessMeter::measure(std::span<const float> samples, double sampleRate) {
    LoudnessMeter meter(sampleRate);
    meter.process(samples);
    return meter.result();
}

}  // namespace clipmoor
