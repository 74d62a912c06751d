// The loudness meter against the reference values of BS.1770 and against libebur128 on the same
// generated signals.

#include <ebur128.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <fstream>
#include <limits>
#include <memory>
#include <random>
#include <regex>

#include "DemoCore/process/Shell.h"
#include "Soundtrack/LoudnessMeter.h"
#include "TestSupport/TemporaryFolder.h"

namespace clipmoor {
namespace {

// Stands for a loudness when no block passes the gates and for the peak of pure silence.
constexpr double minusInfinity = -std::numeric_limits<double>::infinity();

struct Reference {
    double integrated;
    double samplePeakDb;
};

// Measures interleaved stereo with libebur128 and brings its answers into the units of the meter
// under test: LUFS for loudness, decibels for the peak, and minus infinity where there is no
// level.
Reference libebur128(const std::vector<float>& samples, unsigned rate) {
    // ebur128_destroy takes the address of the pointer, so the deleter passes the address of its
    // own copy. The state is freed on every way out of the function.
    std::unique_ptr<ebur128_state, void (*)(ebur128_state*)> state(
        ebur128_init(2, rate, EBUR128_MODE_I | EBUR128_MODE_SAMPLE_PEAK),
        [](ebur128_state* s) { ebur128_destroy(&s); });
    // The library counts frames, not floats, hence half the size.
    ebur128_add_frames_float(state.get(), samples.data(), samples.size() / 2);
    Reference reference{};
    ebur128_loudness_global(state.get(), &reference.integrated);
    double left = 0, right = 0;
    ebur128_sample_peak(state.get(), 0, &left);
    ebur128_sample_peak(state.get(), 1, &right);
    double peak = std::max(left, right);
    // The library gives the peak as a linear amplitude. The larger channel counts, and zero is
    // handled apart from the logarithm.
    reference.samplePeakDb = peak > 0 ? 20 * std::log10(peak) : minusInfinity;
    // libebur128 reports -HUGE_VAL when nothing passes its gate; this gives both sides the same
    // value to compare.
    if (reference.integrated == -HUGE_VAL)
        reference.integrated = minusInfinity;
    return reference;
}

// Interleaved stereo with an amplitude for each channel. The default 997 Hz shares no factor with
// 48000 or 44100, so within one second the samples fall on every phase step, crest included, and
// the sample peak equals the amplitude.
std::vector<float> sine(double seconds, double rate, double amplitudeLeft, double amplitudeRight,
                        double hz = 997) {
    auto frames = static_cast<std::size_t>(seconds * rate);
    std::vector<float> samples(2 * frames);
    for (std::size_t i = 0; i < frames; ++i) {
        // The phase comes from the frame index instead of a running sum, so rounding errors don't
        // build up over long signals.
        double s = std::sin(2 * M_PI * hz * static_cast<double>(i) / rate);
        samples[2 * i] = static_cast<float>(amplitudeLeft * s);
        samples[2 * i + 1] = static_cast<float>(amplitudeRight * s);
    }
    return samples;
}

// Pink noise by Paul Kellet's filter over seeded white noise.
std::vector<float> pinkNoise(double seconds, double rate, double amplitude) {
    // The fixed seed repeats the same signal on each run, which keeps a failure reproducible.
    std::mt19937 random(17);
    std::uniform_real_distribution<double> white(-1, 1);
    auto frames = static_cast<std::size_t>(seconds * rate);
    std::vector<float> samples(2 * frames);
    // One generator serves both channels in turn, so the right channel continues the random
    // sequence and differs from the left.
    for (int channel = 0; channel < 2; ++channel) {
        double b0 = 0, b1 = 0, b2 = 0, b3 = 0, b4 = 0, b5 = 0, b6 = 0;
        for (std::size_t i = 0; i < frames; ++i) {
            double w = white(random);
            b0 = 0.99886 * b0 + w * 0.0555179;
            b1 = 0.99332 * b1 + w * 0.0750759;
            b2 = 0.96900 * b2 + w * 0.1538520;
            b3 = 0.86650 * b3 + w * 0.3104856;
            b4 = 0.55000 * b4 + w * 0.5329522;
            b5 = -0.7616 * b5 - w * 0.0168980;
            double pink = b0 + b1 + b2 + b3 + b4 + b5 + b6 + w * 0.5362;
            // Updated after the sum on purpose: b6 carries a share of the previous white sample, a
            // delay of one frame.
            b6 = w * 0.115926;
            samples[2 * i + static_cast<std::size_t>(channel)] = static_cast<float>(amplitude * pink / 4);
        }
    }
    return samples;
}

// Takes the first signal by value, so the caller's vector is not changed when the second is
// appended.
std::vector<float> joined(std::vector<float> a, const std::vector<float>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// FFmpeg's ebur128 filter on the same samples, written as raw float; its summary has one decimal.
std::optional<double> ffmpegIntegrated(const std::string& ffmpeg, const std::vector<float>& samples,
                                       unsigned rate) {
    testing::TemporaryFolder folder;
    const std::filesystem::path pcm = folder / "samples.f32";
    // The stream is a temporary that closes at the end of this statement, so the samples are on
    // disk before FFmpeg opens the file.
    std::ofstream(pcm, std::ios::binary)
        .write(reinterpret_cast<const char*>(samples.data()),
               static_cast<std::streamsize>(samples.size() * sizeof(float)));
    // Raw floats have no header, so sample format, rate and channel count must be given before the
    // input. With framelog=verbose the running values stay below the default log level; otherwise
    // the search would stop at the first frame's value instead of the summary.
    Shell::Result result =
        Shell::run(ffmpeg, {"-hide_banner", "-nostats", "-f", "f32le", "-ar", std::to_string(rate), "-ac",
                            "2", "-i", pcm.string(), "-af", "ebur128=framelog=verbose", "-f", "null", "-"});
    std::smatch match;
    static const std::regex integrated(R"(I:\s+(-?[0-9.]+) LUFS)");
    if (!result.succeeded() || !std::regex_search(result.stderr, match, integrated))
        return std::nullopt;
    return std::stod(match[1].str());
}

// Two equal infinities differ by NaN, which EXPECT_NEAR would reject, so an infinite expectation
// is compared for equality.
void expectLoudness(double actual, double expected, double tolerance) {
    if (std::isinf(expected)) {
        EXPECT_EQ(actual, expected);
    } else {
        EXPECT_NEAR(actual, expected, tolerance);
    }
}

TEST(LoudnessMeterTest, KWeightingAt48kHzIsTheOnePrintedInTheRecommendation) {
    auto [shelf, highPass] = LoudnessMeter::kWeighting(48000);
    EXPECT_NEAR(shelf.b0, 1.53512485958697, 1e-10);
    EXPECT_NEAR(shelf.b1, -2.69169618940638, 1e-10);
    EXPECT_NEAR(shelf.b2, 1.19839281085285, 1e-10);
    EXPECT_NEAR(shelf.a1, -1.69065929318241, 1e-10);
    EXPECT_NEAR(shelf.a2, 0.73248077421585, 1e-10);
    // The numerator of the high pass stays exactly 1, -2, 1 at this rate, without being scaled by
    // the denominator's leading term, so it is compared without tolerance.
    EXPECT_EQ(highPass.b0, 1);
    EXPECT_EQ(highPass.b1, -2);
    EXPECT_EQ(highPass.b2, 1);
    EXPECT_NEAR(highPass.a1, -1.99004745483398, 1e-10);
    EXPECT_NEAR(highPass.a2, 0.99007225036621, 1e-10);
}

TEST(LoudnessMeterTest, MatchesTheReferenceValuesAndLibebur128) {
    struct Case {
        const char* name;
        std::vector<float> samples;
        double rate;
        double integrated;  // NaN: only compared with libebur128
        double peakDb;
    };
    // Marks an expectation to skip. It must be tested with isnan, since NaN equals nothing, not
    // even itself.
    const double nan = std::nan("");
    // A tone in one channel has half the power of the same tone in both: 10·log10(0.5) = -3.01. An
    // amplitude of 0.0002 lies near -74 dB, under the absolute gate at -70 LUFS, and 0.35 s does
    // not fill one 400 ms block, so both give minus infinity.
    const Case cases[] = {
        {"997 Hz full scale in both channels", sine(10, 48000, 1, 1), 48000, 0.0, 0.0},
        {"997 Hz full scale in the left channel", sine(10, 48000, 1, 0), 48000, -3.01, 0.0},
        // Half amplitude lies 20·log10(0.5) = -6.0206 dB below full scale, in loudness and in peak.
        {"997 Hz at half amplitude", sine(10, 48000, 0.5, 0.5), 48000, -6.02, -6.02},
        {"997 Hz at 44.1 kHz", sine(10, 44100, 1, 1), 44100, 0.0, nan},
        {"pink noise", pinkNoise(20, 48000, 0.5), 48000, nan, nan},
        {"60 Hz near the high pass", sine(8, 48000, 0.3, 0.2, 60), 48000, nan, nan},
        {"loud then quiet: the relative gate drops the quiet part",
         joined(sine(6, 48000, 0.5, 0.5), sine(6, 48000, 0.005, 0.005)), 48000, nan, nan},
        {"below the absolute gate", sine(5, 48000, 0.0002, 0.0002), 48000, minusInfinity, nan},
        {"silence", std::vector<float>(2 * 48000 * 3, 0.0f), 48000, minusInfinity, minusInfinity},
        {"shorter than one block", sine(0.35, 48000, 0.5, 0.5), 48000, minusInfinity, nan},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LoudnessMeter::Result result = LoudnessMeter::measure(c.samples, c.rate);
        Reference reference = libebur128(c.samples, static_cast<unsigned>(c.rate));
        if (!std::isnan(c.integrated))
            expectLoudness(result.integrated, c.integrated, 0.01);
        if (!std::isnan(c.peakDb))
            expectLoudness(result.samplePeakDb, c.peakDb, 0.01);
        expectLoudness(result.integrated, reference.integrated, 0.01);
        // Both sides take the largest of the same floats, so the peak can be held far tighter than
        // the filtered and gated loudness.
        expectLoudness(result.samplePeakDb, reference.samplePeakDb, 1e-6);
    }
}

TEST(LoudnessMeterTest, AgreesWithFFmpegWithinItsRounding) {
    auto ffmpeg = Shell::find("ffmpeg", {"/usr/bin/ffmpeg"});
    if (!ffmpeg)
        GTEST_SKIP() << "ffmpeg is not installed";
    struct Case {
        const char* name;
        std::vector<float> samples;
        unsigned rate;
    };
    const Case cases[] = {
        {"997 Hz full scale", sine(5, 48000, 1, 1), 48000},
        {"997 Hz left only", sine(5, 48000, 1, 0), 48000},
        {"997 Hz half amplitude", sine(5, 48000, 0.5, 0.5), 48000},
        {"pink noise", pinkNoise(10, 48000, 0.5), 48000},
        {"44.1 kHz", sine(5, 44100, 0.7, 0.3), 44100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<double> reference = ffmpegIntegrated(*ffmpeg, c.samples, c.rate);
        // Ends the test here when FFmpeg fails or its summary can't be read, before the empty
        // optional is dereferenced.
        ASSERT_TRUE(reference);
        // One decimal is off by at most 0.05; the extra 0.001 covers the difference between the
        // two meters.
        EXPECT_NEAR(LoudnessMeter::measure(c.samples, c.rate).integrated, *reference, 0.051);
    }
}

TEST(LoudnessMeterTest, GatingDropsTheQuietPartOfTheProgramme) {
    // Without the relative gate the quiet half would pull the level down by 3 LU; with it only the
    // blocks straddling the change count, about 0.1 LU.
    auto loud = LoudnessMeter::measure(sine(6, 48000, 0.5, 0.5), 48000);
    // The second half is 100 times smaller in amplitude, 40 dB down, far below a relative gate
    // that sits 10 LU under the level of the programme.
    auto both = LoudnessMeter::measure(joined(sine(6, 48000, 0.5, 0.5), sine(6, 48000, 0.005, 0.005)), 48000);
    EXPECT_NEAR(both.integrated, loud.integrated, 0.2);
}

TEST(LoudnessMeterTest, SplitFeedingGivesTheSameResult) {
    std::vector<float> samples = pinkNoise(3, 48000, 0.5);
    LoudnessMeter whole(48000);
    whole.process(samples);
    // At 48 kHz a step is 4800 frames, so these sizes fall one short of a step, exactly on it, one
    // past it, and several steps at once. Feeding single frames checks that filters and sums carry
    // over between calls.
    for (std::size_t frames : {1u, 4799u, 4800u, 4801u, 33333u}) {
        SCOPED_TRACE(frames);
        LoudnessMeter split(48000);
        std::span<const float> rest(samples);
        while (!rest.empty()) {
            // Two floats per frame, so no piece splits a frame; the last piece may be shorter.
            std::size_t take = std::min(rest.size(), 2 * frames);
            split.process(rest.first(take));
            rest = rest.subspan(take);
        }
        EXPECT_EQ(split.result(), whole.result());
        EXPECT_EQ(split.steps(), whole.steps());
    }
}

TEST(LoudnessMeterTest, StepsFollowTheRateAndIgnoreUnfinishedFrames) {
    LoudnessMeter meter(44100);
    // A step is a tenth of a second, so one second of signal gives the ten steps expected below.
    EXPECT_EQ(meter.stepFrames(), 4410);
    std::vector<float> samples = sine(1, 44100, 0.5, 0.5);
    samples.push_back(0.9f);  // a trailing odd sample is no frame
    meter.process(samples);
    EXPECT_EQ(meter.steps().size(), 10u);
    // If the odd 0.9 were counted, the peak would be about -0.92 dB.
    EXPECT_NEAR(meter.result().samplePeakDb, -6.02, 0.01);
    EXPECT_EQ(LoudnessMeter::measure(std::vector<float>{0.5f}, 48000).samplePeakDb, minusInfinity);
}

TEST(LoudnessMeterTest, NonFiniteSamplesCountAsSilence) {
    std::vector<float> samples = sine(5, 48000, 0.5, 0.5);
    std::vector<float> clean = samples;
    // Even indexes are left and odd ones right, so one bad sample lands in each channel. Both
    // filters feed their output back, so a NaN let through would spoil all the samples after it.
    samples[1000] = std::nanf("");
    samples[5001] = std::numeric_limits<float>::infinity();
    clean[1000] = 0;
    clean[5001] = 0;
    // Exact equality: a bad sample must act as a zero in its place and not be dropped, which would
    // shift the rest of the signal.
    EXPECT_EQ(LoudnessMeter::measure(samples, 48000), LoudnessMeter::measure(clean, 48000));
}

}  // namespace
}  // namespace clipmoor
