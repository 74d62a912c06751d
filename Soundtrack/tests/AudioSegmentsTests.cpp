// Voice and sound clips, their scheduling, volume ranges and ducking.

#include <gtest/gtest.h>

#include <cmath>

#include "Soundtrack/AudioPlan.h"
#include "ThrownError.h"

namespace clipmoor {
namespace {

using Ramp = AudioPlan::Ramp;
using Clip = AudioPlan::Clip;
using Role = AudioPlan::Role;

// Sets just the address and length, so whatever else a test reads from the source, such as
// loudness, is the default of AudioSource unless the test assigns it.
AudioSource file(double durationMs) {
    AudioSource source;
    source.url = "/voice/line.wav";
    source.durationMs = durationMs;
    return source;
}

// lengthMs is the length of the voice file and durationMs that of the video. The optional from
// segment is dereferenced unchecked, so the arguments must give a clip: a start 50 ms before the
// end of the video, for instance, gives none.
Clip voiceAt(double startMs, double lengthMs, std::int64_t item, double durationMs = 60000) {
    return *AudioPlan::segment(AudioClip{}, item, file(lengthMs), startMs, durationMs);
}

// Starts with no ramps, so any ramp found on the bed later was put there by the function under
// test.
Clip musicBed(double endMs) {
    return Clip{.role = Role::music, .source = file(endMs), .outStartMs = 0, .outEndMs = endMs};
}

TEST(AudioSegmentTest, RefusesBadVolumeAndTrimsEvenWhenSilent) {
    // The number in the message is the item argument, here 3.
    EXPECT_EQ(badRequestHint([] { AudioPlan::segment(AudioClip{.volume = 1.5}, 3, file(4000), 0, 60000); }),
              "audio[3].volume must be 0-1.");
    const char* trimHint =
        "audio[2]: trim_start_ms/trim_end_ms must leave part of the file (it is 4.0 s long).";
    EXPECT_EQ(
        badRequestHint([] { AudioPlan::segment(AudioClip{.trimStartMs = -1}, 2, file(4000), 0, 60000); }),
        trimHint);
    // Leaves 49 ms of the file, one less than the shortest accepted piece. The volume is 0, so the
    // refusal also shows that the trim is checked before a silent clip is skipped.
    EXPECT_EQ(badRequestHint([] {
                  AudioPlan::segment(AudioClip{.trimStartMs = 1000, .trimEndMs = 1049, .volume = 0}, 2,
                                     file(4000), 0, 60000);
              }),
              trimHint);
    // Volume 0 is valid input: there is no error, just no clip to play.
    EXPECT_FALSE(AudioPlan::segment(AudioClip{.volume = 0}, 2, file(4000), 0, 60000));
    auto clip =
        AudioPlan::segment(AudioClip{.trimStartMs = 1000, .trimEndMs = 1050}, 2, file(4000), 0, 60000);
    ASSERT_TRUE(clip);
    EXPECT_EQ(clip->intendedMs, 50);
    // A trim end beyond the file is pulled back to its length: 4000 - 1000 = 3000 ms remain.
    clip = AudioPlan::segment(AudioClip{.trimStartMs = 1000, .trimEndMs = 9000}, 2, file(4000), 0, 60000);
    EXPECT_EQ(clip->intendedMs, 3000);
    EXPECT_EQ(clip->trackStartMs, 1000);
}

TEST(AudioSegmentTest, PlacesFadesAndRole) {
    // A 4 s voice at 58 s of a 60 s video is cut by the end and fades out over 250 ms.
    Clip clip = voiceAt(58000, 4000, 0);
    EXPECT_EQ(clip.role, Role::voice);
    EXPECT_EQ(clip.outStartMs, 58000);
    EXPECT_EQ(clip.outEndMs, 60000);
    EXPECT_EQ(clip.item, 0);
    // The default fade-in is 30 ms. The fade-out becomes 250 ms because the voice would run to
    // 62000 and is cut at 60000.
    EXPECT_EQ(clip.ramps, (std::vector<Ramp>{{58000, 58030, 0, 1}, {59750, 60000, 1, 0}}));
    // A zero fade-out still fades a cut clip, and none on a clip that fits.
    auto cut = AudioPlan::segment(AudioClip{.fadeOutMs = 0}, 0, file(4000), 58000, 60000);
    EXPECT_EQ(cut->ramps.back(), (Ramp{59750, 60000, 1, 0}));
    auto fits = AudioPlan::segment(AudioClip{.fadeOutMs = 0}, 0, file(4000), 1000, 60000);
    EXPECT_EQ(fits->ramps, (std::vector<Ramp>{{1000, 1030, 0, 1}}));
    // Fades are at most half the clip; a sound clip does not duck; a late start gives no clip.
    auto sound = AudioPlan::segment(AudioClip{.fadeInMs = 500, .duck = false}, 1, file(200), -50, 60000);
    // The start of -50 is moved to 0 and the clip still plays its full 200 ms. Half of that caps
    // the requested 500 ms fade-in at 100 ms, while the default 30 ms fade-out fits and runs from
    // 170 to 200.
    EXPECT_EQ(sound->role, Role::sound);
    EXPECT_EQ(sound->ramps, (std::vector<Ramp>{{0, 100, 0, 1}, {170, 200, 1, 0}}));
    EXPECT_FALSE(AudioPlan::segment(AudioClip{}, 0, file(4000), 59950, 60000));
    // A source at -10 LUFS gets -6 dB, which puts the target at -16 LUFS. The clip volume is then
    // added in decibels: 0.5 is about -6.02 dB, so the level comes to about -12.02 dB.
    AudioSource loud = file(4000);
    loud.lufs = -10;
    EXPECT_NEAR(AudioPlan::segment(AudioClip{.volume = 0.5}, 0, loud, 0, 60000)->levelDb,
                -6 + 20 * std::log10(0.5), 1e-9);
}

TEST(AudioScheduleTest, MovesDropsAndWarnsInOrder) {
    struct Case {
        const char* name;
        std::vector<Clip> clips;
        std::vector<double> starts;
        std::vector<std::string> warnings;
    };
    Clip late = voiceAt(58000, 4000, 0);
    // Voices are taken by start time, not in the order given: the second case lists item 1 first.
    // Item 0 ends at 4000 and a gap of 150 ms follows, so item 1 moves from 2050 to 4150, reported
    // as 2.1 s. In the last case the first voice ends at 59750, the next could start at 59900, and
    // the remaining 100 ms are too little to keep it.
    const Case cases[] = {
        {"cut by the end", {late}, {58000}, {"audio[0]: cut 2.0 s short by the end of the video."}},
        {"moved after the previous voice",
         {voiceAt(2050, 1000, 1), voiceAt(1000, 3000, 0)},
         {1000, 4150},
         {"audio[1]: starts 2.1 s later than asked, after the previous segment (set duck: false to let sound "
          "effects overlap)."}},
        {"no room left",
         {voiceAt(57750, 2000, 0), voiceAt(59800, 100, 1)},
         {57750},
         {"audio[1]: no room left after the previous segment; dropped. Trim the earlier segments or anchor "
          "this "
          "one later."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto scheduled = AudioPlan::schedule(c.clips, 60000);
        // Comparing the list of starts checks the order, the moves and the dropped clips in one
        // go.
        std::vector<double> starts;
        for (const Clip& clip : scheduled.clips)
            starts.push_back(clip.outStartMs);
        EXPECT_EQ(starts, c.starts);
        EXPECT_EQ(scheduled.warnings, c.warnings);
    }
}

TEST(AudioScheduleTest, MovedClipCarriesItsRampsAndFadesAtTheEnd) {
    // The first voice ends at 59000, so the second starts at 59150, which is 1150 ms later than
    // asked, and would end at 61150.
    auto scheduled = AudioPlan::schedule({voiceAt(0, 59000, 0), voiceAt(58000, 2000, 1)}, 60000);
    ASSERT_EQ(scheduled.clips.size(), 2u);
    const Clip& moved = scheduled.clips[1];
    EXPECT_EQ(moved.outStartMs, 59150);
    EXPECT_EQ(moved.outEndMs, 60000);
    // Shifted fades, then a fade into the end over half the remaining 850 ms, capped at 250.
    EXPECT_EQ(moved.ramps,
              (std::vector<Ramp>{{59150, 59180, 0, 1}, {61120, 61150, 1, 0}, {59750, 60000, 1, 0}}));
    // The first warning reports the move and the second the cut, so one clip can cause both.
    EXPECT_EQ(scheduled.warnings.size(), 2u);
    EXPECT_EQ(scheduled.warnings[1], "audio[1]: cut 1.1 s short by the end of the video.");
}

TEST(AudioScheduleTest, SoundClipsOverlapFreely) {
    // The sound runs from 1500 to 4500, across the end of the first voice and the start of the
    // next. The voice at 4150 keeps its place because the 150 ms gap is counted from the voice
    // ending at 4000, not from the sound.
    Clip sound = *AudioPlan::segment(AudioClip{.duck = false}, 1, file(3000), 1500, 60000);
    auto scheduled = AudioPlan::schedule({voiceAt(1000, 3000, 0), sound, voiceAt(4150, 1000, 2)}, 60000);
    ASSERT_EQ(scheduled.clips.size(), 3u);
    EXPECT_EQ(scheduled.clips[1].outStartMs, 1500);
    EXPECT_EQ(scheduled.clips[2].outStartMs, 4150);
    EXPECT_TRUE(scheduled.warnings.empty());
}

TEST(AudioVolumeRangeTest, EdgesAreEqualPowerMovesThatCancelAfterTheRange) {
    Clip voice = voiceAt(0, 1000, 0);
    // Each edge is centred on its end of the range, 150 ms to either side. Volume 0 is raised to
    // 0.0001 because the closing ramp multiplies by the reciprocal, 10000, to bring the product of
    // the ramps back to 1; a true zero has no reciprocal.
    auto clips = AudioPlan::applyVolumeRanges({{2000, 5000, 0}}, {musicBed(10000), voice});
    EXPECT_EQ(clips[0].ramps, (std::vector<Ramp>{{1850, 2150, 1, 0.0001}, {4850, 5150, 1, 10000}}));
    EXPECT_EQ(clips[1], voice);
    EXPECT_NEAR(clips[0].rampGain(6000), 1, 1e-12);
    EXPECT_NEAR(clips[0].rampGain(3500), 0.0001, 1e-12);
    // Ranges outside the clip, or empty, leave it alone.
    EXPECT_TRUE(AudioPlan::applyVolumeRanges({{12000, 13000, 0.5}, {4000, 4000, 0.5}, {5000, 3000, 0.5}},
                                             {musicBed(10000)})[0]
                    .ramps.empty());
}

TEST(AudioVolumeRangeTest, ShortRangeNeverLiftsTheMusicAboveItsLevel) {
    // Edges of ±150 ms on a 100 ms range would overlap into a spike of up to 1/volume.
    for (double length : {100.0, 299.0, 300.0, 1.0}) {
        SCOPED_TRACE(length);
        auto clips = AudioPlan::applyVolumeRanges({{3000, 3000 + length, 0}}, {musicBed(10000)});
        double highest = 0;
        // The step of 0.05 ms puts about twenty samples inside the 1 ms range, so a narrow spike
        // would be seen.
        for (double t = 2500; t < 4000; t += 0.05)
            highest = std::max(highest, clips[0].rampGain(t));
        EXPECT_LE(highest, 1 + 1e-9);
        // The middle must still reach the floor, so a short range may shorten its edges but not
        // lose depth.
        EXPECT_NEAR(clips[0].rampGain(3000 + length / 2), 0.0001, 1e-9);
        EXPECT_NEAR(clips[0].rampGain(5000), 1, 1e-9);
    }
}

TEST(AudioDuckTest, VoicesCloseTogetherShareOneDip) {
    const double g = std::pow(10.0, -12.0 / 20);
    Clip first = voiceAt(1000, 2000, 0);
    // The dip starts 250 ms before the first voice and recovers over 450 ms after the last. The
    // pause from 3000 to 4100 is 1100 ms and is bridged; below, a pause of 1300 ms lets the music
    // come back up between the voices.
    auto clips = AudioPlan::duck({musicBed(10000), first, voiceAt(4100, 900, 1)}, -12);
    EXPECT_NEAR(g, 0.251, 0.001);
    EXPECT_EQ(clips[0].ramps, (std::vector<Ramp>{{750, 1000, 1, g}, {5000, 5450, 1, 1 / g}}));
    EXPECT_EQ(clips[1], first);

    clips = AudioPlan::duck({musicBed(10000), first, voiceAt(4300, 900, 1)}, -12);
    EXPECT_EQ(clips[0].ramps,
              (std::vector<Ramp>{
                  {750, 1000, 1, g}, {3000, 3450, 1, 1 / g}, {4050, 4300, 1, g}, {5200, 5650, 1, 1 / g}}));
    EXPECT_NEAR(clips[0].rampGain(2000), g, 1e-12);
    EXPECT_NEAR(clips[0].rampGain(8000), 1, 1e-12);
}

TEST(AudioDuckTest, SoundClipsAndNonNegativeLevelsDoNotDuck) {
    Clip sound = *AudioPlan::segment(AudioClip{.duck = false}, 0, file(2000), 1000, 60000);
    // The clip made with duck set to false leaves the music alone although it plays over it.
    EXPECT_TRUE(AudioPlan::duck({musicBed(10000), sound}, -12)[0].ramps.empty());
    EXPECT_TRUE(AudioPlan::duck({musicBed(10000), voiceAt(1000, 2000, 0)}, 0)[0].ramps.empty());
    // Music and sound clips are passed in too, but the voice alone yields a range.
    EXPECT_EQ(AudioPlan::voiceRanges({musicBed(10000), voiceAt(1000, 2000, 0), sound}),
              (std::vector<TimeRange>{{1000, 3000}}));
}

}  // namespace
}  // namespace clipmoor
