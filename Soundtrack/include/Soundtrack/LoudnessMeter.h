#pragma once
// Integrated loudness and sample peak of interleaved stereo float, as ITU-R BS.1770 defines them:
// K-weighting computed for the actual sample rate, 400 ms blocks overlapping by 75 %, an absolute
// gate at -70 LUFS and a relative gate 10 LU below the ungated level. A plain value: no threads, no
// I/O. Feed it in any number of calls (frames may not be split); only one value per 100 ms is kept,
// so a long file stays small. Samples that are not finite count as silence.

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace clipmoor {

class LoudnessMeter {
  public:
    // Transposed direct form II, a0 = 1, in double.
    struct Biquad {
        double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
        double z1 = 0, z2 = 0;

        double run(double x) {
            double y = b0 * x + z1;
            z1 = b1 * x - a1 * y + z2;
            z2 = b2 * x - a2 * y;
            return y;
        }
    };

    struct Result {
        // LUFS; -infinity when no block passes the gates.
        double integrated;
        // dBFS; -infinity when every sample was 0.
        double samplePeakDb;

        bool operator==(const Result&) const = default;
    };

    explicit LoudnessMeter(double sampleRate);

    // Interleaved stereo, left first; a trailing odd sample is ignored.
    void process(std::span<const float> samples);
    // Frames of an unfinished 100 ms step do not count.
    Result result() const;

    static Result measure(std::span<const float> samples, double sampleRate);
    // One channel's chain: the high shelf, then the high pass.
    static std::array<Biquad, 2> kWeighting(double sampleRate);

    double sampleRate() const { return sampleRate_; }
    std::int64_t stepFrames() const { return stepFrames_; }
    const std::vector<double>& steps() const { return steps_; }

  private:
    double sampleRate_;
    std::array<std::array<Biquad, 2>, 2> filters_;
    std::array<double, 2> blockSum_{0, 0};
    double peak_ = 0;
    std::int64_t count_ = 0;
    std::int64_t stepFrames_;
    std::vector<double> steps_;
};

}  // namespace clipmoor
