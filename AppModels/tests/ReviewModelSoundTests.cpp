/*
 * Checks how the review model edits a take's sound: the music with its levels, and the list of
 * extra audio clips. A bench stores a document with the given music and clips, loads it, and hands
 * over a model that is ready for edits. Changes go in through the model's setters or through
 * edit() with a free function such as useMusicFile, and come back out through document(). The undo
 * manager is the second witness: its action name or menu title tells which change was recorded,
 * and whether one was.
 */
#include <gtest/gtest.h>

#include <limits>

#include "EditorFakes.h"
#include "Soundtrack/MusicCatalog.h"

namespace clipmoor {
namespace {

using testing::EditorBench;
using testing::takeLog;

struct SoundBench : EditorBench {
    explicit SoundBench(std::optional<MusicSettings> music,
                        std::optional<std::vector<AudioClip>> audio = {}) {
        RenderDocument stored = RenderDocument::defaultFor("take-1");
        stored.music = std::move(music);
        stored.audio = std::move(audio);
        // The third step starts at 4200 ms; the clip start test relies on that time.
        TakeLog log = takeLog("take-1", 10000, {1000, 2000, 4200});
        // The take has to be in the fake library before openLoaded(), which loads it into the
        // model.
        media.addTake(log, stored);
        openLoaded();
    }
};

// The levels differ from the values the setter cases write, so a setter that did nothing would
// fail its case.
MusicSettings levels() {
    MusicSettings music;
    music.file = "/home/me/song.m4a";
    music.startMs = 500;
    music.volume = 0.7;
    music.fadeInMs = 300;
    music.fadeOutMs = 1500;
    music.loop = true;
    music.duckDb = -9;
    return music;
}

// A setter must neither create music settings as a side effect nor record an undo step when there
// is no music to change.
TEST(ReviewModelSound, MusicControlsDoNothingWithoutMusic) {
    SoundBench bench(std::nullopt);
    ReviewModel& model = *bench.model;
    model.setMusicVolume(0.5);
    model.setFadeIn(1);
    model.setFadeOut(1);
    model.setDucking(-6);
    model.setLoop(true);
    model.setAutomaticFadeOut(false);
    EXPECT_FALSE(model.document().music);
    EXPECT_FALSE(bench.undo->canUndo());
}

TEST(ReviewModelSound, MusicSettingsStoreTheirValues) {
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* name;
        std::function<void(ReviewModel&)> change;
        std::function<void(MusicSettings&)> expected;
        const char* action;
    };
    // Volume 0 is raised to the floor of 0.05, while 1.5 passes unchanged. Seconds become whole
    // milliseconds by rounding: 0.7 + 0.1 is slightly below 0.8 in binary, so cutting off the
    // fraction would give 799 instead of 800. An unset fadeOutMs stands for the automatic fade,
    // and turning that off writes 2000 even over the 1500 in place. NaN and infinity change
    // nothing and leave the action name empty.
    const Case cases[] = {
        {"volume 0", [](ReviewModel& m) { m.setMusicVolume(0); }, [](MusicSettings& s) { s.volume = 0.05; },
         "Music Volume"},
        {"volume 1.5", [](ReviewModel& m) { m.setMusicVolume(1.5); },
         [](MusicSettings& s) { s.volume = 1.5; }, "Music Volume"},
        {"volume NaN", [](ReviewModel& m) { m.setMusicVolume(nan); }, [](MusicSettings&) {}, ""},
        {"fade-in 0.4 s", [](ReviewModel& m) { m.setFadeIn(0.4); },
         [](MusicSettings& s) { s.fadeInMs = 400; }, "Fade In"},
        {"fade-in stepped 0.7 + 0.1 s", [](ReviewModel& m) { m.setFadeIn(0.7 + 0.1); },
         [](MusicSettings& s) { s.fadeInMs = 800; }, "Fade In"},
        {"fade-out stepped 0.2 + 0.1 s", [](ReviewModel& m) { m.setFadeOut(0.2 + 0.1); },
         [](MusicSettings& s) { s.fadeOutMs = 300; }, "Fade Out"},
        {"fade-out 2.5 s", [](ReviewModel& m) { m.setFadeOut(2.5); },
         [](MusicSettings& s) { s.fadeOutMs = 2500; }, "Fade Out"},
        {"fade-out infinite", [](ReviewModel& m) { m.setFadeOut(std::numeric_limits<double>::infinity()); },
         [](MusicSettings&) {}, ""},
        {"automatic fade-out", [](ReviewModel& m) { m.setAutomaticFadeOut(true); },
         [](MusicSettings& s) { s.fadeOutMs.reset(); }, "Fade Out"},
        {"manual fade-out", [](ReviewModel& m) { m.setAutomaticFadeOut(false); },
         [](MusicSettings& s) { s.fadeOutMs = 2000; }, "Fade Out"},
        {"loop off", [](ReviewModel& m) { m.setLoop(false); }, [](MusicSettings& s) { s.loop = false; },
         "Loop Music"},
        {"ducking", [](ReviewModel& m) { m.setDucking(-18); }, [](MusicSettings& s) { s.duckDb = -18; },
         "Ducking"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh bench per case keeps the undo action name tied to this one change.
        SoundBench bench(levels());
        c.change(*bench.model);
        MusicSettings expected = levels();
        c.expected(expected);
        EXPECT_EQ(bench.model->document().music, expected);
        EXPECT_EQ(bench.undo->undoActionName(), c.action);
    }
}

TEST(ReviewModelSound, ChoosingMusicKeepsTheLevelsButNotTheSource) {
    SoundBench bench(levels());
    ReviewModel& model = *bench.model;
    // front() needs a catalog with at least one track.
    const std::string trackId = MusicCatalog::tracks().front().id;
    model.chooseMusicTrack(trackId, "Choose Music");
    // The start offset belongs to the old file, so it goes together with it; volume, fades, loop
    // and ducking carry over to the track.
    MusicSettings expected = levels();
    expected.file.reset();
    expected.startMs.reset();
    expected.track = trackId;
    EXPECT_EQ(model.document().music, expected);
    ASSERT_TRUE(model.musicTrack());
    EXPECT_EQ(model.musicTrack()->id, trackId);

    // A source is either a track or a file: setting the file clears the track and again keeps the
    // volume.
    model.edit("Choose Music File", std::nullopt,
               [](RenderDocument& d) { useMusicFile(d, "/home/me/other.m4a"); });
    EXPECT_FALSE(model.document().music->track);
    EXPECT_EQ(model.document().music->file, "/home/me/other.m4a");
    EXPECT_EQ(model.document().music->volume, 0.7);
    // A relative path would be read from wherever the app was started: refused.
    model.edit("Choose Music File", std::nullopt, [](RenderDocument& d) { useMusicFile(d, "song.m4a"); });
    EXPECT_EQ(model.document().music->file, "/home/me/other.m4a");

    model.chooseMusicTrack(std::nullopt, "Remove Music");
    EXPECT_FALSE(model.document().music);
    EXPECT_EQ(bench.undo->undoMenuTitle(), "Undo Remove Music");
    // Removing the music dropped the levels too, so this track starts from default settings, not
    // from the 0.7 volume of before.
    model.chooseMusicTrack(trackId, "Choose Music");
    MusicSettings only;
    only.track = trackId;
    EXPECT_EQ(model.document().music, only);

    // An id that the catalog does not hold yields no track from musicTrack(), so callers must test
    // the result before using it.
    model.chooseMusicTrack("no-such-track", "Choose Music");
    EXPECT_FALSE(model.musicTrack());
}

TEST(ReviewModelSound, ClipsStartAtTheirStepOrTheirOwnTime) {
    SoundBench bench(std::nullopt);
    const ReviewModel& model = *bench.model;
    // The step's time wins over the clip's own: step 3 gives 4200 although startMs is 900. Step 8
    // does not exist in the take, so 900 applies, and with neither the clip starts at 0.
    AudioClip clip;
    clip.step = 3;
    clip.startMs = 900;
    EXPECT_EQ(model.startMs(clip), 4200);
    clip.step = 8;
    EXPECT_EQ(model.startMs(clip), 900);
    clip.startMs.reset();
    EXPECT_EQ(model.startMs(clip), 0);
}

TEST(ReviewModelSound, ClipsAreAddedAndRemovedByPosition) {
    SoundBench bench(std::nullopt);
    ReviewModel& model = *bench.model;
    model.edit("Add Audio", std::nullopt, [](RenderDocument& d) { addAudio(d, "/home/me/click.wav", 1500); });
    // A relative path is refused here as it is for music, so the list still holds one clip.
    model.edit("Add Audio", std::nullopt, [](RenderDocument& d) { addAudio(d, "voice.wav", 1500); });
    ASSERT_TRUE(model.document().audio);
    ASSERT_EQ(model.document().audio->size(), 1u);
    AudioClip expected;
    expected.file = "/home/me/click.wav";
    expected.startMs = 1500;
    EXPECT_EQ(model.document().audio->front(), expected);

    // Positions outside the list, here -1 and 1 with one clip, are ignored.
    model.removeAudio(-1);
    model.removeAudio(1);
    EXPECT_EQ(model.document().audio->size(), 1u);
    model.removeAudio(0);
    // Taking out the last clip unsets the list instead of leaving an empty one.
    EXPECT_FALSE(model.document().audio);
    EXPECT_EQ(bench.undo->undoMenuTitle(), "Undo Remove Audio");
}

}  // namespace
}  // namespace clipmoor
