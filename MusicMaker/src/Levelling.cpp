#include "Levelling.h"

#include <algorithm>
#include <cmath>

#include "Soundtrack/PeakLimiter.h"

namespace clipmoor::music_maker {

namespace {

constexpr double rate = 48000;
constexpr int maximumRounds = 12;
constexpr double closeEnoughLu = 0.05;
// Below the catalogue's true peak: the encoder's overshoot on limited material.
constexpr double peakMarginDb = 1.0;
constexpr double lookaheadMs = 5;
constexpr double releaseMs = 60;

std::vector<float> limited(const std::vector<float>& samples, double gain, double ceilingDb) {
    PeakLimiter limiter(ceilingDb, lookaheadMs, releaseMs, rate);
    std::vector<float> out;
    out.reserve(samples.size());
    const auto g = static_cast<float>(gain);
    for (std::size_t i = 0; i + 1 < samples.size(); i += 2)
        limiter.process(samples[i] * g, samples[i + 1] * g, out);
    const std::vector<float> rest = limiter.flush();
    out.insert(out.end(), rest.begin(), rest.end());
    return out;
}

}  // namespace

LoudnessMeter::Result level(std::vector<float>& samples, double targetLufs, double truePeakDb) {
    const LoudnessMeter::Result raw = LoudnessMeter::measure(samples, rate);
    if (!std::isfinite(raw.integrated))
        return raw;  // silence stays silence
    const double ceilingDb = truePeakDb - peakMarginDb;
    // The limiter takes loudness away as the gain rises, so each dB of gain brings less than a dB
    // of loudness: steps follow the slope seen between the last two rounds (secant), kept between
    // 0.1 and 1 so that a step is never smaller than the error nor more than ten times it.
    double gainDb = targetLufs - raw.integrated;
    double previousGainDb = 0;
    double previousLufs = raw.integrated;
    std::vector<float> out;
    LoudnessMeter::Result result = raw;
    for (int round = 0; round < maximumRounds; ++round) {
        out = limited(samples, std::pow(10.0, gainDb / 20), ceilingDb);
        result = LoudnessMeter::measure(out, rate);
        const double error = targetLufs - result.integrated;
        if (std::fabs(error) < closeEnoughLu)
            break;
        const double slope =
            gainDb != previousGainDb
                ? std::clamp((result.integrated - previousLufs) / (gainDb - previousGainDb), 0.1, 1.0)
                : 1.0;
        previousGainDb = gainDb;
        previousLufs = result.integrated;
        gainDb += error / slope;
    }
    samples = std::move(out);
    return result;
}

}  // namespace clipmoor::music_maker
