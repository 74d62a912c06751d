// Music placement: start point, level, looped passes and their seams, fade-in and ending.

#include <gtest/gtest.h>

#include <cmath>

#include "Soundtrack/AudioPlan.h"
#include "ThrownError.h"

namespace clipmoor {
namespace {

using Ramp = AudioPlan::Ramp;
using Clip = AudioPlan::Clip;

// Sets only the address and length; each test adds the loop, downbeats, tempo or ending it is
// about, so whatever it leaves unset exercises the fallbacks.
AudioSource track(double durationMs) {
    AudioSource source;
    source.url = "/music/track.m4a";
    source.durationMs = durationMs;
    return source;
}

TEST(AudioRampTest, FollowsEqualPowerCurvesAndHoldsItsEnds) {
    struct Case {
        Ramp ramp;
        double t;
        double expected;
    };
    // The equal-power midpoint is sin(π/4) = cos(π/4), about 0.707 rather than 0.5, so the squares
    // of a rising and a falling ramp add up to 1.
    const double half = std::sqrt(0.5);
    // Times before or after a ramp hold its end values. A zero-length ramp is a step: 10-10 still
    // gives the start value at 10 and the end value just after. The half-millisecond ramp keeps
    // its fractional times: 10.25 is halfway between 10 and 10.5, yet the case expects the sine at
    // a quarter.
    const Case cases[] = {
        {{0, 100, 0, 1}, 0, 0},
        {{0, 100, 0, 1}, 50, half},
        {{0, 100, 0, 1}, 100, 1},
        {{0, 100, 1, 0}, 50, half},
        {{0, 100, 1, 0}, -5, 1},
        {{0, 100, 1, 0.5}, 200, 0.5},
        {{10, 10, 1, 0}, 10, 1},
        {{10, 10, 1, 0}, 10.001, 0},
        {{10, 10.5, 0, 1}, 10.25, std::sin(0.25 * M_PI / 2)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.ramp.startMs << "-" << c.ramp.endMs << " at " << c.t);
        EXPECT_NEAR(c.ramp.factor(c.t), c.expected, 1e-12);
    }
}

TEST(AudioRampTest, ClipIsSilentOutsideItsSpanAndMultipliesItsRamps) {
    // The span is half-open: 1000 sounds and 2000 does not, so a clip starting exactly where
    // another ends never doubles it. Inside the span, a clip without ramps has gain 1.
    Clip clip{.source = track(10000), .outStartMs = 1000, .outEndMs = 2000};
    EXPECT_EQ(clip.rampGain(999.9), 0);
    EXPECT_EQ(clip.rampGain(1000), 1);
    EXPECT_EQ(clip.rampGain(2000), 0);
    // NaN compares false with every bound, so a test written only as "before the start or past the
    // end" would let it through.
    EXPECT_EQ(clip.rampGain(std::nan("")), 0);
    // At 1500 both ramps are over and hold their ends, so the gain is 1 * 0.5. The track position
    // is the offset into the clip, 1500 - 1000 = 500, as the track start is left at its default.
    clip.ramps = {{1000, 1100, 0, 1}, {1000, 1100, 1, 0.5}};
    EXPECT_NEAR(clip.rampGain(1500), 0.5, 1e-12);
    EXPECT_NEAR(clip.trackMs(1500), 500, 1e-12);
}

TEST(AudioRoleTest, RawValuesAndNoRoleForAnUnknownOne) {
    EXPECT_EQ(json::toString(AudioPlan::Role::voice), "voice");
    EXPECT_EQ(json::enumFromString<AudioPlan::Role>("sound"), AudioPlan::Role::sound);
    // The lookup is case-sensitive, and an unknown name yields no value that a caller has to
    // handle.
    EXPECT_FALSE(json::enumFromString<AudioPlan::Role>("Music"));
}

TEST(AudioLevelTest, NormalisesTrustedLoudnessBeforeTheVolume) {
    struct Case {
        double volume;
        std::optional<double> lufs;
        double expected;
    };
    // Loudness is brought to -16: a track at -10 gets -16 + 10 = -6 dB, and one at -69.9 gets 53.9
    // dB with no upper cap. A reading of -70 or an infinite one is ignored, leaving just the
    // volume. Volume 0 gives -80 because its logarithm would be minus infinity.
    const Case cases[] = {
        {1, std::nullopt, 0},
        {0.5, std::nullopt, 20 * std::log10(0.5)},
        {0, std::nullopt, -80},
        {1, -10, -6},
        {1, -70, 0},
        {1, -69.9, 53.9},
        {1, INFINITY, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.volume << " " << c.lufs.value_or(-999));
        EXPECT_NEAR(AudioPlan::levelDb(c.volume, c.lufs), c.expected, 1e-9);
    }
}

TEST(AudioSourceTest, BarIsTheUpperMedianGapOrFourBeats) {
    AudioSource source = track(60000);
    source.downbeatsMs = {0, 2000, 4000, 6100};
    EXPECT_EQ(source.barMs(), 2000);
    source.downbeatsMs = {0, 2100, 4100, 6000, 8200};  // gaps 2100 2000 1900 2200: upper middle
    EXPECT_EQ(source.barMs(), 2100);
    // These 100 ms gaps are not taken as bars. The tempo decides instead: four beats at 100 per
    // minute last 4 * 60000 / 100 = 2400 ms. With no tempo either, the bar is 2000 ms.
    source.downbeatsMs = {0, 100, 200};
    source.bpm = 100;
    EXPECT_EQ(source.barMs(), 2400);
    source.bpm.reset();
    EXPECT_EQ(source.barMs(), 2000);
}

TEST(AudioSourceTest, LoopRangeFromLoopThenDownbeatsThenWholeFile) {
    AudioSource source = track(30000);
    source.loop = TimeRange{5000, 20000};
    EXPECT_EQ(source.loopRange(), (TimeRange{5000, 20000}));
    // A loop of no length counts as none, so the range comes from the first and last usable
    // downbeats; -10 is dropped for lying before the file.
    source.loop = TimeRange{5000, 5000};
    source.downbeatsMs = {-10, 1000, 3000, 9000, 29960};  // the last lies inside the 50 ms end margin
    EXPECT_EQ(source.loopRange(), (TimeRange{1000, 9000}));
    // Two downbeats 4000 ms apart do not make a loop here, so the whole file repeats.
    source.downbeatsMs = {1000, 5000};
    EXPECT_EQ(source.loopRange(), (TimeRange{0, 30000}));
}

TEST(MusicPlacementTest, RefusesVolumeAndStartOutsideTheirRanges) {
    AudioSource source = track(20000);
    EXPECT_EQ(badRequestHint([&] { AudioPlan::musicClips(MusicSettings{.volume = 1.2}, source, 10000); }),
              "music.volume must be 0-1 (1 = normal level, 0.5 ≈ -6 dB).");
    // The volume check comes first; the start is checked even when the music is silent.
    EXPECT_EQ(badRequestHint([&] {
                  // Both settings are out of range, so the hint returned shows which check runs
                  // first.
                  AudioPlan::musicClips(MusicSettings{.volume = -1, .startMs = 19500}, source, 10000);
              }),
              "music.volume must be 0-1 (1 = normal level, 0.5 ≈ -6 dB).");
    EXPECT_EQ(badRequestHint([&] {
                  AudioPlan::musicClips(MusicSettings{.volume = 0, .startMs = 19500}, source, 10000);
              }),
              "music.start_ms must be 0-19500 (the track is 20.0 s).");
    // A track shorter than 500 ms would give a negative upper limit (300 - 500); the hint shows it
    // held at 0.
    EXPECT_EQ(badRequestHint([&] { AudioPlan::musicClips(MusicSettings{.startMs = -1}, track(300), 10000); }),
              "music.start_ms must be 0-0 (the track is 0.3 s).");
    // With a 20000 ms track, 19499 is accepted and 19500 refused: the start must stay below the
    // length minus 500 ms.
    auto clips = AudioPlan::musicClips(MusicSettings{.startMs = 19499}, source, 10000);
    ASSERT_FALSE(clips.empty());
    EXPECT_EQ(clips[0].trackStartMs, 19499);
    // Silent music and an output of no length are valid requests that yield no clips, not errors.
    EXPECT_TRUE(AudioPlan::musicClips(MusicSettings{.volume = 0}, source, 10000).empty());
    EXPECT_TRUE(AudioPlan::musicClips(MusicSettings{}, source, 0).empty());
}

TEST(MusicPlacementTest, StartsOnAnEarlyDownbeatOnly) {
    struct Case {
        std::vector<double> downbeats;
        double expected;
    };
    // A first downbeat at 3000 is still used, while one at 3200 leaves the start at 0. A negative
    // downbeat is skipped, not clamped to the start.
    const Case cases[] = {{{2400, 4800}, 2400}, {{-100, 3200, 5000}, 0}, {{}, 0}, {{3000}, 3000}};
    for (const Case& c : cases) {
        AudioSource source = track(60000);
        source.downbeatsMs = c.downbeats;
        auto clips = AudioPlan::musicClips(MusicSettings{}, source, 10000);
        ASSERT_FALSE(clips.empty());
        EXPECT_EQ(clips[0].trackStartMs, c.expected);
    }
}

TEST(MusicPlacementTest, LoopsWithFortyMillisecondSeamsAndFadesOnTheLastPass) {
    // 40 s source, loop 8000-32000, bar 2000, 60 s output, default settings.
    AudioSource source = track(40000);
    source.loop = TimeRange{8000, 32000};
    // Later passes begin 40 ms before the loop start, so each lasts 32000 - 7960 = 24040 ms: 31960
    // + 24040 = 56000. The third would run to 80000 and is cut at the 60000 output end.
    auto clips = AudioPlan::musicClips(MusicSettings{}, source, 60000);
    ASSERT_EQ(clips.size(), 3u);
    EXPECT_EQ(clips[0].trackStartMs, 0);
    EXPECT_EQ(clips[0].outStartMs, 0);
    EXPECT_EQ(clips[0].outEndMs, 32000);
    // The comparison covers order too: the seam's ramp precedes the fade-in, though it starts
    // later.
    EXPECT_EQ(clips[0].ramps, (std::vector<Ramp>{{31960, 32000, 1, 0}, {0, 400, 0, 1}}));
    EXPECT_EQ(clips[1].trackStartMs, 7960);
    EXPECT_EQ(clips[1].outStartMs, 31960);
    EXPECT_EQ(clips[1].outEndMs, 56000);
    EXPECT_EQ(clips[1].ramps, (std::vector<Ramp>{{31960, 32000, 0, 1}, {55960, 56000, 1, 0}}));
    EXPECT_EQ(clips[2].trackStartMs, 7960);
    EXPECT_EQ(clips[2].outStartMs, 55960);
    EXPECT_EQ(clips[2].outEndMs, 60000);
    // Two bars of 2000 before 60000 put the final fade at 56000, exactly where the seam's fade-in
    // ends.
    EXPECT_EQ(clips[2].ramps, (std::vector<Ramp>{{55960, 56000, 0, 1}, {56000, 60000, 1, 0}}));
    for (const Clip& clip : clips) {
        EXPECT_EQ(clip.role, AudioPlan::Role::music);
        EXPECT_FALSE(clip.item);
        EXPECT_FALSE(clip.intendedMs);
    }
    // The crossfade keeps constant power at the seam and the loop start meets the loop end.
    EXPECT_NEAR(std::pow(clips[0].rampGain(31980), 2) + std::pow(clips[1].rampGain(31980), 2), 1, 1e-12);
    EXPECT_EQ(clips[1].trackMs(32000), 8000);
}

TEST(MusicPlacementTest, LoopNearTheFileStartOverlapsOnlyWhatLiesBeforeIt) {
    // A loop from 0 is spliced: the next pass starts exactly when the previous one ends, no early seam.
    AudioSource source = track(10000);
    source.loop = TimeRange{0, 10000};
    // Both fades are turned off so that any ramp found belongs to a seam.
    auto clips = AudioPlan::musicClips(MusicSettings{.fadeInMs = 0, .fadeOutMs = 0}, source, 25000);
    ASSERT_EQ(clips.size(), 3u);
    EXPECT_EQ(clips[1].outStartMs, 10000);
    EXPECT_EQ(clips[1].trackStartMs, 0);
    EXPECT_TRUE(clips[1].ramps.empty());
    EXPECT_EQ(clips[2].outStartMs, 20000);
    // A loop starting at 25 ms overlaps by 25 ms, so the loop start still lines up with the loop end.
    source.loop = TimeRange{25, 10000};
    clips = AudioPlan::musicClips(MusicSettings{.fadeInMs = 0, .fadeOutMs = 0}, source, 25000);
    ASSERT_GE(clips.size(), 2u);
    EXPECT_EQ(clips[1].trackStartMs, 0);
    EXPECT_EQ(clips[1].outStartMs, 9975);
    EXPECT_EQ(clips[0].ramps, (std::vector<Ramp>{{9975, 10000, 1, 0}}));
    // Only 25 ms precede the loop start, so the second pass enters at 10000 - 25 = 9975 from track
    // position 0, and reaches 25 at output 10000.
    EXPECT_EQ(clips[1].trackMs(10000), 25);
}

TEST(MusicPlacementTest, EndsByRunningOutOrWithAFinalFade) {
    AudioSource source = track(30000);
    source.cleanEnding = true;
    // Without looping, the clip ends with the track at 30000 instead of filling the 45000 output.
    // A clean ending then needs no fade; otherwise the last 1500 ms are faded, as checked below.
    auto clips = AudioPlan::musicClips(MusicSettings{.loop = false}, source, 45000);
    ASSERT_EQ(clips.size(), 1u);
    EXPECT_EQ(clips[0].outEndMs, 30000);
    EXPECT_EQ(clips[0].ramps, (std::vector<Ramp>{{0, 400, 0, 1}}));
    source.cleanEnding = false;
    clips = AudioPlan::musicClips(MusicSettings{.loop = false}, source, 45000);
    EXPECT_EQ(clips[0].ramps, (std::vector<Ramp>{{0, 400, 0, 1}, {28500, 30000, 1, 0}}));

    // A 600 ms video: fade-in over half of it and a final fade raised to start at 0.
    clips = AudioPlan::musicClips(MusicSettings{}, track(100000), 600);
    ASSERT_EQ(clips.size(), 1u);
    EXPECT_EQ(clips[0].ramps, (std::vector<Ramp>{{0, 300, 0, 1}, {0, 600, 1, 0}}));

    clips = AudioPlan::musicClips(MusicSettings{.fadeOutMs = 0}, track(100000), 6000);
    EXPECT_EQ(clips[0].ramps, (std::vector<Ramp>{{0, 400, 0, 1}}));
    // A requested fade longer than the output is shortened the same way: 6000 - 10000 is raised to
    // 0.
    clips = AudioPlan::musicClips(MusicSettings{.fadeOutMs = 10000}, track(100000), 6000);
    EXPECT_EQ(clips[0].ramps.back(), (Ramp{0, 6000, 1, 0}));
}

TEST(MusicPlacementTest, FinalFadeSnapsToANearbyDownbeat) {
    AudioSource source = track(100000);
    source.downbeatsMs = {0, 2000, 4000, 6000, 8000, 10000, 12000, 14000, 16000, 18000, 19700};
    // Two bars of 2000 before 20000: target 16000, a downbeat there.
    TimeRange fade = AudioPlan::fadeOutRange(
        MusicSettings{}, AudioPlan::musicClips(MusicSettings{}, source, 20000), 2000, 20000);
    EXPECT_EQ(fade, (TimeRange{16000, 20000}));
    // Target 16500 (3500 before the end, with a 1750 bar): the downbeat 16000 is within half a bar.
    Clip clip{.source = source, .outStartMs = 0, .outEndMs = 20000};
    EXPECT_EQ(AudioPlan::fadeOutRange(MusicSettings{}, {clip}, 1750, 20000), (TimeRange{16000, 20000}));
    // Too far from every downbeat: the target stands.
    clip.source.downbeatsMs = {10000};
    EXPECT_EQ(AudioPlan::fadeOutRange(MusicSettings{}, {clip}, 1750, 20000), (TimeRange{16500, 20000}));
}

}  // namespace
}  // namespace clipmoor
