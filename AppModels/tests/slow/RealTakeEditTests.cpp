// The editor's model over a real media studio and a real take: edits are saved to render.json once
// the debounce has passed, and the new plan plays in the real player.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "AppModels/editor/EditorWorker.h"
#include "AppModels/editor/ReviewModel.h"
#include "AppModels/editor/StudioEditorMedia.h"
#include "AppModels/player/AudioOutput.h"
#include "AppModels/player/MediaPlayer.h"
#include "DemoCore/documents/AtomicFile.h"
#include "DemoCore/documents/DocumentCoding.h"
#include "DemoCore/documents/ProjectLibrary.h"
#include "DemoCoreTesting/ManualClock.h"
#include "Identity/UserDefaults.h"
#include "MediaIOTesting/MediaFixtures.h"
#include "RenderCore/PangoTextSetter.h"
#include "RenderCore/RenderComposition.h"
#include "Soundtrack/MusicCatalog.h"
#include "Telemetry/InstallState.h"
#include "Telemetry/TelemetryEvent.h"
#include "TestSupport/BuildPaths.h"
#include "TestSupport/LoopbackServer.h"
#include "TestSupport/TemporaryFolder.h"
#include "WaitingQueue.h"

namespace clipmoor {
namespace {

// A 6 s portrait take with three tapped steps.
TakeLog portraitTake() {
    FlowTarget target;
    target.device = "iPhone 15";
    TakeLog log("take-1", "Demo", "Demo take", "2026-01-01T10:00:00Z", "raw.mov", 0, target);
    log.durationMs = 6000;
    log.display = TakeDisplay{.scale = 1, .size = Size{390, 844}, .inferred = std::nullopt};
    // Indexes count from 0 while captions count from 1. The taps land at 1000, 2500 and 4000 ms,
    // so all three fall inside the 6000 ms take.
    for (int i = 0; i < 3; ++i) {
        TakeStep step;
        step.index = i;
        step.caption = "Tap button " + std::to_string(i + 1);
        step.tMs = 1000 + i * 1500;
        step.ok = true;
        log.steps.push_back(step);
    }
    return log;
}

// Lets the export's frames through, or holds them until released: a held run has stored its presets
// and waits in front of its first frame, on the export runner.
class FramesGate {
  public:
    // Call this before the export starts, since a run that finds the gate open goes straight on to
    // its frames. Nobody is notified, because raising the flag cannot end either wait.
    void hold() {
        std::lock_guard lock(mutex_);
        held_ = true;
    }
    void release() {
        {
            std::lock_guard lock(mutex_);
            held_ = false;
        }
        // Both waits share this condition variable, so every waiter is woken and each one checks
        // its own flag.
        changed_.notify_all();
    }
    // Whether a run reached the gate within 60 s.
    bool waitUntilReached() {
        // This blocks the test thread without running posted closures, so it suits only work that
        // gets to the gate without the main thread. The flag is never lowered again: a second run
        // on the same gate would count as reached at once, so each case needs a gate of its own.
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(60), [&] { return reached_; });
    }
    std::unique_ptr<ComposedFrameReader> frames(const RenderPlan& plan,
                                                const std::filesystem::path& recording) {
        {
            // The lock covers only the flags and the wait. It is given up before the frames are
            // composed, so the test can still use the gate while the export works.
            std::unique_lock lock(mutex_);
            reached_ = true;
            changed_.notify_all();
            // A test that fails before releasing lets the run go on after a while rather than hang.
            changed_.wait_for(lock, std::chrono::seconds(60), [&] { return !held_; });
        }
        return composedFrames(plan, recording);
    }

  private:
    // Guards both flags below, which the test thread and the export's thread share.
    std::mutex mutex_;
    std::condition_variable changed_;
    bool held_ = false;
    bool reached_ = false;
};

// Member order matters here. The music library needs the server's address, the folder must exist
// before the paths built on it, and the studio, media and player are built from members above
// them. Destruction runs the other way, so users go before what they use. The studio's frame
// callback captures `this`, so the object has to stay where it was made.
struct RealEditor {
    // The catalogue's first track, as the music server would hand it out.
    const MusicTrack& track = MusicCatalog::tracks().front();
    testing::LoopbackServer server;
    testing::TemporaryFolder folder{"clipmoor-editor"};
    std::filesystem::path root = folder / "Library";
    // The studio runs on real time, while the editor and player get the hand clock below. The
    // debounce therefore passes only when a test advances that clock, however long the encoding
    // takes.
    SystemClock systemClock;
    BlockingPool pool{2};
    MusicLibrary music{folder / "music-cache", server.url("/music/")};
    AudioSourceCache sources;
    FramesGate gate;
    MediaStudio studio{
        {.libraryRoot = root,
         .music = music,
         .audioSources = sources,
         .home = folder.path(),
         .pool = pool,
         .clock = systemClock,
         .scan = {},
         .frames = [this](const RenderPlan& plan,
                          const std::filesystem::path& recording) { return gate.frames(plan, recording); },
         .text = nullptr,
         .speedPreset = "ultrafast"}};
    StudioEditorMedia media{{studio, music, sources, folder.path(), std::make_shared<PangoTextSetter>()}};
    testing::ManualClock clock;
    testing::WaitingQueue main;
    EditorWorker worker;
    NullAudioOutput audio{clock};
    std::shared_ptr<MediaPlayer> player =
        std::make_shared<MediaPlayer>(MediaPlayer::Dependencies{main, clock, audio});
    std::filesystem::path takeFolder;

    // Puts the take on disk before any model is made, so a test can load it straight away. No
    // render.json is written: a test that wants an earlier one adds it before loading.
    RealEditor() {
        server.serve("/music/" + track.file,
                     readFileContents(std::filesystem::path(CLIPMOOR_SHIPPED_MUSIC) / track.file));
        const TakeLog log = portraitTake();
        ProjectLibrary(root).openProject("Demo", log.target, std::chrono::system_clock::now());
        takeFolder = root / "demo" / "takes" / log.takeId;
        // Neither writing the log nor copying the recording should have to make the folder, and
        // copy_file would fail without it.
        std::filesystem::create_directories(takeFolder);
        DocumentCoding::writeJSON(log, takeFolder / "events.json");
        // The recording has to agree with the log: 390x844 is the display size and 6 s the
        // duration. The copy takes the name the log gives, raw.mov, although the fixture is made
        // as an mp4.
        std::filesystem::copy_file(
            testing::madeOnce("editor-portrait.mp4",
                              {"-f", "lavfi", "-i", "testsrc2=size=390x844:rate=30:duration=6", "-c:v",
                               "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p"}),
            takeFolder / log.video);
    }
};

TEST(RealTakeEdit, EditsAreSavedAfterTheDebounceAndTheNewPlanPlays) {
    RealEditor editor;
    // Declared after the editor, so the model is destroyed first, while the media, queue, worker
    // and clock it was given still exist.
    ReviewModel model({editor.media, editor.main, editor.worker, editor.clock, editor.player}, "take-1");
    auto undo = std::make_shared<UndoManager>();
    model.setUndoManager(undo);
    model.load();
    // The error is part of the condition so that a failed load ends the wait at once and is
    // printed by the next assertion, instead of using up the 60 s.
    ASSERT_TRUE(editor.main.runUntil([&] { return model.take() || model.error(); }));
    ASSERT_FALSE(model.error()) << *model.error();
    editor.clock.advance(ReviewModel::rebuildDelay);
    ASSERT_TRUE(editor.main.runUntil([&] { return model.plan() || model.error(); }));
    ASSERT_FALSE(model.error()) << *model.error();
    EXPECT_FALSE(std::filesystem::exists(editor.takeFolder / "render.json"));  // opening writes nothing
    // Kept so that the wait after the edits can tell the new plan from the one made on opening.
    const auto firstPlan = model.plan();

    // The hand clock stands still through these four edits, so a single advance afterwards covers
    // them all. The undo title names the last of them.
    model.setTrim(1000, std::nullopt);
    ASSERT_TRUE(model.addSpeedSegment(2000, 3000, 2));
    model.chooseMusicTrack(editor.track.id, "Choose Music");
    model.setMusicVolume(0.6);
    EXPECT_EQ(undo->undoMenuTitle(), "Undo Music Volume");
    editor.clock.advance(ReviewModel::rebuildDelay);
    // A plan has been there since opening, so its mere presence proves nothing. The wait asks for
    // a different plan and for the rebuild to be over, because render.json is read next.
    ASSERT_TRUE(editor.main.runUntil(
        [&] { return (model.plan() != firstPlan && !model.rebuilding()) || model.error(); }));
    ASSERT_FALSE(model.error()) << *model.error();

    RenderDocument stored = DocumentCoding::readJSON<RenderDocument>(editor.takeFolder / "render.json");
    EXPECT_FALSE(stored.updatedAt.empty());
    RenderDocument expected = model.document();
    // The save stamps its own time, which the test cannot predict. Copying it across lets the
    // comparison cover every other field.
    expected.updatedAt = stored.updatedAt;
    EXPECT_EQ(stored, expected);

    // The installed plan is the trimmed, faster cut, with the catalogue's track (fetched once) as its sound.
    EXPECT_EQ(editor.server.hits("/music/" + editor.track.file), 1);
    // Cutting the first 1000 ms leaves 5000, and the 1000 ms stretch at double speed takes 500, so
    // these two edits alone give 4500 ms. The trim by itself would stop at 5000 and fail the
    // check.
    EXPECT_LT(model.plan()->durationMs(), 5000);
    EXPECT_EQ(model.plan()->audio.clips.size(), 1u);
    ASSERT_TRUE(editor.player->hasItem());
    bool seeked = false;
    editor.player->seek(1000, [&] { seeked = true; });
    // The callback sets a local flag by reference, so the test waits for it here before looking at
    // the frame.
    ASSERT_TRUE(editor.main.runUntil([&] { return seeked; }));
    ASSERT_TRUE(editor.player->frame());
    EXPECT_EQ(editor.player->frame()->width(), model.plan()->output.width);
}

class CountingTelemetry final : public Telemetry {
  public:
    void track(const TelemetryEvent& event) override { events.push_back(event); }
    std::vector<TelemetryEvent> events;  // tracked on the main thread
};

// The take's editor model with an export runner, telemetry and defaults of its own (the model goes first).
struct ExportingModel {
    // Members are built in declaration order, whatever this list says. The services must stay
    // above the model, which is handed their address, and below the runner, telemetry and defaults
    // they are made from.
    explicit ExportingModel(RealEditor& editor)
        : defaults(editor.folder / "defaults.json"),
          model({editor.media, editor.main, editor.worker, editor.clock, editor.player, &services},
                "take-1") {}

    // Separate from the editor's own worker, so a run held at the gate leaves that worker free to
    // save edits.
    EditorWorker runner;
    CountingTelemetry telemetry;
    UserDefaults defaults;
    ExportServices services{runner, telemetry, defaults};
    ReviewModel model;
};

TEST(RealTakeEdit, ExportWritesTheTickedVideoStillAndReadmeIntoTheTakesExports) {
    RealEditor editor;
    ExportingModel exporting(editor);
    ReviewModel& model = exporting.model;
    const CountingTelemetry& telemetry = exporting.telemetry;
    model.load();
    ASSERT_TRUE(editor.main.runUntil([&] { return model.take() || model.error(); }));
    ASSERT_FALSE(model.error()) << *model.error();

    // Leaves just the two items ticked below, which is why one video and one still are expected.
    model.clearExportSelection();
    model.setPreset("x_16x9", true);
    model.setStill("og_image", true);
    model.setCaptionPreset("plain");  // an edit just before Export reaches the file the export plans from
    // The hand clock is never advanced in this test, so the caption edit cannot be saved by its
    // debounce passing. It has to reach render.json through the export.
    model.runExport();
    // The model must be exporting as soon as the call returns. The wait below tests its condition
    // before running anything, so otherwise it would end before the export had begun.
    ASSERT_TRUE(model.exporting());
    ASSERT_TRUE(editor.main.runUntil([&] { return !model.exporting(); }));
    ASSERT_FALSE(model.error()) << *model.error();

    const std::filesystem::path exports = editor.takeFolder / "exports";
    ASSERT_EQ(model.exported().size(), 1u);
    ASSERT_TRUE(model.exported()[0].url) << model.exported()[0].error.value_or("");
    EXPECT_EQ(model.exported()[0].url->parent_path(), exports);
    const JSONValue probe = testing::ffprobe(*model.exported()[0].url);
    const JSONValue& stream = (*probe.get("streams")->asArray())[0];
    // The take is portrait, 390x844, so a 1920x1080 file shows that the preset decides the output
    // size.
    EXPECT_EQ(stream.get("width")->numberValue(), 1920);
    EXPECT_EQ(stream.get("height")->numberValue(), 1080);
    ASSERT_EQ(model.exportedStills().size(), 1u);
    ASSERT_TRUE(model.exportedStills()[0].file) << model.exportedStills()[0].error.value_or("");
    EXPECT_EQ(model.exportedStills()[0].file->parent_path(), exports / "screenshots");
    const JSONValue stillProbe = testing::ffprobe(*model.exportedStills()[0].file);
    const JSONValue& image = (*stillProbe.get("streams")->asArray())[0];
    EXPECT_EQ(image.get("width")->numberValue(), 1200);
    EXPECT_EQ(image.get("height")->numberValue(), 630);
    EXPECT_EQ(model.readme(), exports / "README.md");
    EXPECT_TRUE(std::filesystem::exists(exports / "README.md"));
    EXPECT_GT(model.exportProgress().at("x_16x9"), 0.9);

    const RenderDocument stored = DocumentCoding::readJSON<RenderDocument>(editor.takeFolder / "render.json");
    EXPECT_NE(std::find(stored.presets.begin(), stored.presets.end(), "x_16x9"), stored.presets.end());
    ASSERT_TRUE(stored.captionStyle);
    EXPECT_EQ(stored.captionStyle->preset, "plain");
    EXPECT_EQ(model.document().presets, stored.presets);
    // One video and one still came out of the run, yet it is reported as a single event.
    ASSERT_EQ(telemetry.events.size(), 1u);
    EXPECT_EQ(telemetry.events[0].properties.at("source"), JSONValue("app"));
    EXPECT_EQ(telemetry.events[0].properties.at("success"), JSONValue(true));
}

// The run adds its presets to render.json as it starts; a caption edit saved while it runs keeps them,
// whether the edit came during the run or just before Export with its save still waiting.
TEST(RealTakeEdit, AnEditSavedDuringAnExportKeepsTheExportedPresets) {
    struct Case {
        const char* name;
        bool editBeforeExport;
    };
    for (const Case c : {Case{"edit during the run", false}, Case{"edit just before Export", true}}) {
        SCOPED_TRACE(c.name);
        // Built afresh for each case, so the second starts with an unreached gate and an untouched
        // library.
        RealEditor editor;
        RenderDocument before = RenderDocument::defaultFor("take-1");
        // This preset is in the file but is not exported again, so the test can tell adding to the
        // list from replacing it.
        before.presets = {"x_16x9"};
        DocumentCoding::writeJSON(before, editor.takeFolder / "render.json");
        ExportingModel exporting(editor);
        ReviewModel& model = exporting.model;
        model.load();
        ASSERT_TRUE(editor.main.runUntil([&] { return model.take() || model.error(); }));
        ASSERT_FALSE(model.error()) << *model.error();
        // The rebuild that follows opening is finished first, so that the later wait on rebuilding
        // concerns the caption edit.
        editor.clock.advance(ReviewModel::rebuildDelay);
        ASSERT_TRUE(editor.main.runUntil([&] { return !model.rebuilding(); }));

        model.clearExportSelection();
        model.setPreset("linkedin_16x9", true);
        model.setPreset("linkedin_1x1", true);
        editor.gate.hold();
        if (c.editBeforeExport)
            model.setCaptionWeight("heavy");
        model.runExport();
        ASSERT_TRUE(model.exporting());
        // The presets are stored by now. In the first case the edit is made only after this point,
        // so its save meets a file that has changed since the model loaded it.
        ASSERT_TRUE(editor.gate.waitUntilReached()) << "the run never reached its first frame";
        if (!c.editBeforeExport)
            model.setCaptionWeight("heavy");
        // The edit's save is written while the run waits in front of its frames.
        editor.clock.advance(ReviewModel::rebuildDelay);
        ASSERT_TRUE(editor.main.runUntil([&] { return !model.rebuilding(); }));
        // Shows that the save finished while the run was still held, which is the overlap under
        // test.
        ASSERT_TRUE(model.exporting());
        editor.gate.release();

        ASSERT_TRUE(editor.main.runUntil([&] { return !model.exporting(); }));
        ASSERT_FALSE(model.error()) << *model.error();
        // Two files, though the document lists three presets: only the ticked ones are rendered.
        ASSERT_EQ(model.exported().size(), 2u);
        for (const ExportedFile& file : model.exported())
            EXPECT_TRUE(file.url) << file.preset << ": " << file.error.value_or("");
        // Gives a save still waiting after the run its chance to be written, so the file is read
        // in its final state.
        editor.clock.advance(ReviewModel::rebuildDelay);
        ASSERT_TRUE(editor.main.runUntil([&] { return !model.rebuilding(); }));

        const std::vector<std::string> presets{"x_16x9", "linkedin_16x9", "linkedin_1x1"};
        const RenderDocument stored =
            DocumentCoding::readJSON<RenderDocument>(editor.takeFolder / "render.json");
        // Comparing vectors checks order too: the earlier preset stays first and the exported ones
        // follow.
        EXPECT_EQ(stored.presets, presets);
        ASSERT_TRUE(stored.captionStyle);
        EXPECT_EQ(stored.captionStyle->weight, "heavy");
        EXPECT_EQ(model.document().presets, presets);

        // Opened again, the editor ticks what was exported.
        ReviewModel reopened({editor.media, editor.main, editor.worker, editor.clock, editor.player},
                             "take-1");
        reopened.load();
        ASSERT_TRUE(editor.main.runUntil([&] { return reopened.take() || reopened.error(); }));
        // The first model had x_16x9 unticked, so finding it ticked here shows that the selection
        // comes from the stored document. Order does not count in this comparison.
        EXPECT_EQ(reopened.selectedPresets(), std::set<std::string>(presets.begin(), presets.end()));
    }
}

}  // namespace
}  // namespace clipmoor
