// The mixer and the limiter: stream length and alignment, clip placement in frames, the ceiling,
// and non-finite input.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <random>

#include "Soundtrack/AudioMixer.h"
#include "Soundtrack/PeakLimiter.h"
#include "Soundtrack/Soundtrack.h"

namespace clipmoor {
namespace {

using Clip = AudioPlan::Clip;

// Only a lookup key between clips and samples; the mixer does not open it.
const std::filesystem::path sourceURL = "/audio/source.wav";

// Both channels get the same value. at is called once per frame in rising order, which keeps
// seeded random sources repeatable.
std::shared_ptr<const std::vector<float>> samplesOf(std::int64_t frames,
                                                    const std::function<float(std::int64_t)>& at) {
    auto samples = std::make_shared<std::vector<float>>(2 * frames);
    for (std::int64_t i = 0; i < frames; ++i)
        (*samples)[2 * i] = (*samples)[2 * i + 1] = at(i);
    return samples;
}

// The stated source length is far longer than the samples used here, so silence past the file must
// come from the sample count.
Clip clipOf(double outStartMs, double outEndMs, double trackStartMs = 0) {
    Clip clip;
    clip.source.url = sourceURL;
    clip.source.durationMs = 600000;
    clip.outStartMs = outStartMs;
    clip.outEndMs = outEndMs;
    clip.trackStartMs = trackStartMs;
    return clip;
}

// Reads until the stream is drained. frames must be positive, because read returns an empty block
// for 0 and that looks like the end.
std::vector<float> readAll(AudioMixer& mixer, std::int64_t frames = 1024) {
    std::vector<float> all;
    for (;;) {
        std::vector<float> part = mixer.read(frames);
        if (part.empty())
            return all;
        all.insert(all.end(), part.begin(), part.end());
    }
}

TEST(AudioMixerTest, StreamHoldsTheWholeFramesOfThePlanAtLeastTheLookahead) {
    struct Case {
        double durationMs;
        std::size_t frames;
    };
    // 10.01 ms is 480.48 frames, rounded up to 481. 2 ms is only 96 frames, fewer than the
    // limiter's 240 frames of lookahead; flush pushes out 240, so the rest is silence. A duration
    // of 0 gives those 240 alone.
    for (const Case& c : {Case{10000, 480000}, Case{10.01, 481}, Case{2, 240}, Case{0, 240}}) {
        SCOPED_TRACE(c.durationMs);
        AudioMixer mixer(AudioPlan{.durationMs = c.durationMs}, {}, Soundtrack::ceilingDb);
        EXPECT_EQ(readAll(mixer).size(), 2 * c.frames);
    }
}

TEST(AudioMixerTest, HandsOutWholeBlocksThenTheRemainderThenNothing) {
    AudioMixer mixer(AudioPlan{.durationMs = 10000}, {}, Soundtrack::ceilingDb);
    // 468 * 1024 is 479232, which leaves 768 of the 480000 frames, or 1536 samples.
    for (int i = 0; i < 468; ++i)
        ASSERT_EQ(mixer.read(1024).size(), 2048u) << i;
    EXPECT_EQ(mixer.read(1024).size(), 1536u);
    EXPECT_TRUE(mixer.read(1024).empty());
    EXPECT_TRUE(mixer.read(1024).empty());
}

// The signal peaks near 0.1, well under the ceiling, so the gain stays at 1 and the comparison can
// be exact. A shift of one frame would show, as neighbouring values differ. Calling mix first must
// not disturb read.
TEST(AudioMixerTest, QuietSignalPassesUnchangedAndAligned) {
    auto ramp = samplesOf(48000, [](std::int64_t i) { return static_cast<float>(i % 4800) / 48000.0f; });
    AudioPlan plan{.clips = {clipOf(0, 1000)}, .durationMs = 1000};
    AudioMixer mixer(plan, {{sourceURL, ramp}}, Soundtrack::ceilingDb);
    std::vector<float> mixed = mixer.mix(0, 48000);
    std::vector<float> out = readAll(mixer, 1000);
    ASSERT_EQ(out.size(), mixed.size());
    EXPECT_EQ(out, mixed);
    EXPECT_EQ(mixed[2 * 4799], (*ramp)[2 * 4799]);
}

// The phase of 0.3 makes the first sample non-zero, so that the gain on it can be measured.
TEST(AudioMixerTest, LoudSineStaysUnderTheCeilingFromTheFirstSample) {
    auto sine = samplesOf(48000 * 3, [](std::int64_t i) {
        return static_cast<float>(std::sin(2 * M_PI * 997 * static_cast<double>(i) / 48000 + 0.3));
    });
    AudioPlan plan{.clips = {clipOf(0, 3000)}, .durationMs = 3000};
    AudioMixer mixer(plan, {{sourceURL, sine}}, Soundtrack::ceilingDb);
    std::vector<float> mixed = mixer.mix(0, 48000 * 3);
    std::vector<float> out = readAll(mixer);
    ASSERT_EQ(out.size(), mixed.size());
    float ceiling = static_cast<float>(std::pow(10.0, -1.5 / 20));
    EXPECT_NEAR(ceiling, 0.841395, 1e-6);
    for (std::size_t i = 0; i < out.size(); ++i)
        ASSERT_LE(std::fabs(out[i]), ceiling) << i;
    // The first output sample is the first mixed one, scaled down: no leading delay.
    ASSERT_NE(mixed[0], 0);
    // By the time the first frame leaves the delay the gain has had the lookahead to fall, so it
    // is already near 0.84.
    float ratio = out[0] / mixed[0];
    EXPECT_GT(ratio, 0.8f);
    EXPECT_LE(ratio, 1.0f);
    // Once settled, peaks sit close to the ceiling rather than far below it.
    float settled = 0;
    for (std::size_t i = out.size() / 2; i < out.size(); ++i)
        settled = std::max(settled, std::fabs(out[i]));
    EXPECT_GT(settled, 0.8f);
}

// Each source frame has its own value, and dividing by a power of two is exact in float here, so
// equality shows precisely which source frame was played.
TEST(AudioMixerTest, PlacesClipsOnRoundedFrames) {
    auto index = samplesOf(96000, [](std::int64_t i) { return static_cast<float>(i) / 131072.0f; });
    AudioSamples samples{{sourceURL, index}};
    {
        // 1000.01 ms is 48000.48 frames and rounds to 48000.
        AudioMixer mixer(AudioPlan{.clips = {clipOf(1000.01, 1500)}, .durationMs = 2000}, samples, 0);
        std::vector<float> mixed = mixer.mix(47990, 20);
        EXPECT_EQ(mixed[2 * 9], 0);             // frame 47999
        EXPECT_EQ(mixed[2 * 10], (*index)[0]);  // frame 48000 plays source frame 0
        EXPECT_EQ(mixed[2 * 11 + 1], (*index)[2 * 1 + 1]);
    }
    {
        // 20.8 ms is 998.4 frames, so output frame 0 plays source frame 998.
        AudioMixer mixer(AudioPlan{.clips = {clipOf(0, 1000, 20.8)}, .durationMs = 1000}, samples, 0);
        std::vector<float> mixed = mixer.mix(0, 100);
        for (int k : {0, 31, 32, 99})
            EXPECT_EQ(mixed[2 * k], (*index)[2 * (k + 998)]) << k;
    }
}

TEST(AudioMixerTest, SumsClipsOfOneSourceAndSkipsSilentOnes) {
    auto constant = samplesOf(48000, [](std::int64_t) { return 0.25f; });
    Clip muted = clipOf(0, 1000);
    // Minus infinity dB becomes a gain of exactly 0.
    muted.levelDb = -std::numeric_limits<double>::infinity();
    Clip missing = clipOf(0, 1000);
    missing.source.url = "/audio/never-decoded.wav";
    Clip faded = clipOf(0, 1000);
    faded.ramps = {{0, 500, 0, 0}};
    AudioPlan plan{.clips = {clipOf(0, 1000), clipOf(200, 1000), muted, missing, faded}, .durationMs = 1000};
    AudioMixer mixer(plan, {{sourceURL, constant}}, 0);
    std::vector<float> mixed = mixer.mix(0, 48000);
    // The second clip starts at 200 ms, frame 9600: at frame 100 one clip sounds, at 20000 two do.
    // The other three add nothing.
    EXPECT_EQ(mixed[2 * 100], 0.25f);
    EXPECT_EQ(mixed[2 * 20000], 0.5f);
    EXPECT_EQ(mixed[2 * 40000], 0.5f);  // the faded clip is held at 0 after its ramp
    // A clip reaching past its file is silent there.
    AudioMixer past(AudioPlan{.clips = {clipOf(0, 2000)}, .durationMs = 2000}, {{sourceURL, constant}}, 0);
    // The file has 48000 frames, so index 9 is its last one and index 10 lies past it.
    std::vector<float> tail = past.mix(47990, 20);
    EXPECT_EQ(tail[2 * 9], 0.25f);
    EXPECT_EQ(tail[2 * 10], 0);
}

// The two identical clips double every sample, which puts the sine at a peak of 1 and takes 3e38
// beyond the float range.
TEST(AudioMixerTest, NonFiniteSamplesNeverReachTheOutput) {
    auto poisoned = samplesOf(48000, [](std::int64_t i) {
        if (i == 1000)
            return std::numeric_limits<float>::quiet_NaN();
        if (i == 2000)
            return std::numeric_limits<float>::infinity();
        if (i == 3000)
            return 3e38f;  // two of these overflow to infinity in the sum
        return 0.5f * static_cast<float>(std::sin(static_cast<double>(i) * 0.05));
    });
    AudioPlan plan{.clips = {clipOf(0, 1000), clipOf(0, 1000)}, .durationMs = 1000};
    AudioMixer mixer(plan, {{sourceURL, poisoned}}, Soundtrack::ceilingDb);
    std::vector<float> out = readAll(mixer);
    ASSERT_EQ(out.size(), 96000u);
    float ceiling = static_cast<float>(std::pow(10.0, -1.5 / 20));
    for (std::size_t i = 0; i < out.size(); ++i) {
        ASSERT_TRUE(std::isfinite(out[i])) << i;
        ASSERT_LE(std::fabs(out[i]), ceiling) << i;
    }
    // The signal goes on after the bad samples instead of staying silent.
    float late = 0;
    for (std::size_t i = 2 * 40000; i < out.size(); ++i)
        late = std::max(late, std::fabs(out[i]));
    EXPECT_GT(late, 0.5f);

    PeakLimiter limiter(-1.5, 5, 150, 48000);
    // 960 samples are 480 frames: 240 come out here and the 240 still held come out of flush.
    std::vector<float> limited = limiter.process(std::vector<float>(960, std::nanf("")));
    std::vector<float> rest = limiter.flush();
    for (float sample : limited)
        EXPECT_EQ(sample, 0);
    for (float sample : rest)
        EXPECT_EQ(sample, 0);
}

// The seed is fixed, so a failing round can be repeated. Track starts from -100 to 1500 let clips
// begin before the file or run past its 2000 ms, and a ramp may end before it starts.
TEST(AudioMixerTest, RandomPlansStayUnderTheCeilingWithTheirWholeLength) {
    std::mt19937 random(11);
    auto uniform = [&](double low, double high) {
        return std::uniform_real_distribution<double>(low, high)(random);
    };
    auto noise = samplesOf(48000 * 2, [&](std::int64_t i) {
        return i % 9973 == 0 ? std::numeric_limits<float>::quiet_NaN() : static_cast<float>(uniform(-1, 1));
    });
    const float ceiling = static_cast<float>(std::pow(10.0, Soundtrack::ceilingDb / 20));
    for (int round = 0; round < 25; ++round) {
        SCOPED_TRACE(round);
        AudioPlan plan{.durationMs = uniform(1, 3000)};
        // The cast cuts off the fraction, so there are 1 to 6 clips.
        int clips = static_cast<int>(uniform(1, 7));
        for (int c = 0; c < clips; ++c) {
            double start = uniform(0, plan.durationMs);
            Clip clip = clipOf(start, uniform(start, plan.durationMs), uniform(-100, 1500));
            clip.levelDb = uniform(-20, 24);
            clip.ramps = {{uniform(0, 3000), uniform(0, 3000), uniform(0, 4), uniform(0, 4)}};
            plan.clips.push_back(clip);
        }
        AudioMixer mixer(plan, {{sourceURL, noise}}, Soundtrack::ceilingDb);
        std::vector<float> out = readAll(mixer, static_cast<std::int64_t>(uniform(1, 5000)));
        // Plans shorter than 240 frames are padded to the lookahead.
        EXPECT_EQ(out.size(), 2 * static_cast<std::size_t>(std::max<std::int64_t>(mixer.totalFrames(), 240)));
        for (std::size_t i = 0; i < out.size(); ++i) {
            ASSERT_TRUE(std::isfinite(out[i])) << i;
            ASSERT_LE(std::fabs(out[i]), ceiling) << i;
        }
    }
}

TEST(PeakLimiterTest, DerivesItsConstantsAndDrainsOnce) {
    PeakLimiter limiter(-1.5, 5, 150, 48000);
    EXPECT_EQ(limiter.lookahead(), 240);
    EXPECT_NEAR(limiter.attack(), 0.0206178, 1e-7);
    EXPECT_NEAR(limiter.release(), 0.000138879, 1e-9);
    // 0.01 ms is 0.48 frames, which truncates to 0 and is raised to 1.
    EXPECT_EQ(PeakLimiter(0, 0.01, 150, 48000).lookahead(), 1);
    // 100 frames do not fill the 240-frame delay, so nothing comes out. With 200 more, 300 - 240 =
    // 60 do; the odd last sample is ignored.
    EXPECT_TRUE(limiter.process(std::vector<float>(2 * 100, 0.1f)).empty());
    std::vector<float> out = limiter.process(std::vector<float>(2 * 200 + 1, 0.1f));
    EXPECT_EQ(out.size(), 2u * 60);
    EXPECT_EQ(limiter.flush().size(), 2u * 240);
    EXPECT_TRUE(limiter.flush().empty());
}

TEST(AudioMixerTest, LoopFromTheFileStartKeepsItsBeatPeriodic) {
    // A click every 500 ms in a 1 s file looped from its start: the clicks of the mix stay exactly
    // 24000 frames apart across every seam.
    auto clicks = samplesOf(48000, [](std::int64_t i) { return i % 24000 == 0 ? 0.5f : 0.0f; });
    AudioSource source;
    source.url = sourceURL;
    source.durationMs = 1000;
    source.loop = TimeRange{0, 1000};
    source.bpm = 480;  // a bar of 500 ms, so the 1 s file is long enough to loop
    // A loop start of 0 leaves no room for an overlap, so passes follow without a crossfade, each
    // exactly 1000 ms long. Fades are off so that the clicks keep their height; five passes of two
    // clicks give the 10 onsets.
    auto clips = AudioPlan::musicClips(MusicSettings{.fadeInMs = 0, .fadeOutMs = 0}, source, 5000);
    ASSERT_GT(clips.size(), 1u);
    AudioMixer mixer(AudioPlan{.clips = clips, .durationMs = 5000}, {{sourceURL, clicks}},
                     Soundtrack::ceilingDb);
    std::vector<float> out = readAll(mixer);
    std::vector<std::size_t> onsets;
    for (std::size_t frame = 0; frame < out.size() / 2; ++frame) {
        if (out[2 * frame] > 0.25f)
            onsets.push_back(frame);
    }
    ASSERT_EQ(onsets.size(), 10u);
    for (std::size_t i = 0; i < onsets.size(); ++i)
        EXPECT_EQ(onsets[i], 24000 * i);
}

}  // namespace
}  // namespace clipmoor
