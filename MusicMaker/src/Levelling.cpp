#include "Levelling.h"

#include <algorithm>
#include <cmath>

namespace clipmoor::music_maker {

namespace {

constexpr double rate = 48000;
constexpr std::size_t chunkSamples = 2 * 4800;
constexpr int maximumRounds = 16;
constexpr double closeEnoughLu = 0.02;

LoudnessMeter::Result measureWithGain(const std::vector<float>& samples, float gain, float ceiling) {
    LoudnessMeter meter(rate);
    std::vector<float> chunk;
    for (std::size_t at = 0; at < samples.size(); at += chunkSamples) {
        const std::size_t end = std::min(samples.size(), at + chunkSamples);
        chunk.assign(samples.begin() + static_cast<std::ptrdiff_t>(at),
                     samples.begin() + static_cast<std::ptrdiff_t>(end));
        for (float& sample : chunk)
            sample = softCeiling(sample * gain, ceiling);
        meter.process(chunk);
    }
    return meter.result();
}

}  // namespace

float softCeiling(float sample, float ceiling) {
    const float knee = 0.5f * ceiling;
    const float size = std::fabs(sample);
    if (size <= knee)
        return sample;
    const float rounded = knee + (ceiling - knee) * std::tanh((size - knee) / (ceiling - knee));
    return std::copysign(rounded, sample);
}

LoudnessMeter::Result level(std::vector<float>& samples, double targetLufs, double ceilingDb) {
    const auto ceiling = static_cast<float>(std::pow(10.0, ceilingDb / 20));
    LoudnessMeter::Result result = LoudnessMeter::measure(samples, rate);
    if (!std::isfinite(result.integrated))
        return result;  // silence stays silence
    double gain = std::pow(10.0, (targetLufs - result.integrated) / 20);
    for (int round = 0; round < maximumRounds; ++round) {
        result = measureWithGain(samples, static_cast<float>(gain), ceiling);
        if (std::fabs(result.integrated - targetLufs) < closeEnoughLu)
            break;
        gain *= std::pow(10.0, (targetLufs - result.integrated) / 20);
    }
    for (float& sample : samples)
        sample = softCeiling(sample * static_cast<float>(gain), ceiling);
    return LoudnessMeter::measure(samples, rate);
}

}  // namespace clipmoor::music_maker
