// The take editor over the real media studio, as the app builds it: a recorded take (a lavfi
// movie) loads with the spinner showing, then the preview shows the compositor's own frame for the
// playhead; a render.json that cannot be read shows the error card and no player.
#include <gtest/gtest.h>

#include <QLabel>
#include <QPointer>
#include <QToolButton>
#include <fstream>

#include "AppModels/editor/EditorWorker.h"
#include "AppModels/editor/StudioEditorMedia.h"
#include "AppViews/editor/PreviewCanvas.h"
#include "AppViews/editor/RenderedPlayerView.h"
#include "AppViews/editor/TakeEditorPages.h"
#include "AppViews/editor/TakeEditorView.h"
#include "AppViews/kit/BitmapImage.h"
#include "AppViews/main/CommandMenus.h"
#include "AppViews/main/MainWindow.h"
#include "AppViews/main/QtMainThread.h"
#include "AppViews/player/QtAudioOutput.h"
#include "AppViews/player/VideoSurface.h"
#include "AppViewsTestSupport.h"
#include "DemoCore/documents/DocumentCoding.h"
#include "DemoCore/documents/ProjectLibrary.h"
#include "ExportKit/audio/AudioFiles.h"
#include "ExportKit/audio/MusicLibrary.h"
#include "ExportKit/studio/MediaStudio.h"
#include "MediaIOTesting/MediaFixtures.h"
#include "RenderCore/PangoTextSetter.h"
#include "RenderCore/RenderComposition.h"
#include "SinkRecording.h"
#include "TestSupport/TemporaryFolder.h"

namespace clipmoor {
namespace {

class IgnoringRevealer final : public FileRevealer {
  public:
    void reveal(const std::filesystem::path&) override {}
};

// A 3 s portrait take of a phone app in project "Demo", recorded as a lavfi movie, in a real library and
// media studio; editors opened through the app's own factory.
struct RecordedTake {
    QApplication& app = testing::application();
    testing::TemporaryFolder folder{"clipmoor-editor-media"};
    std::filesystem::path root = folder / "Library";
    SystemClock systemClock;
    BlockingPool pool{2};
    // No take here has music: nothing is ever fetched.
    MusicLibrary music{folder / "music-cache", "http://127.0.0.1:9/music/"};
    AudioSourceCache sources;
    MediaStudio studio{{.libraryRoot = root,
                        .music = music,
                        .audioSources = sources,
                        .home = folder.path(),
                        .pool = pool,
                        .clock = systemClock,
                        .scan = {},
                        .frames = {},
                        .text = nullptr,
                        .speedPreset = "ultrafast"}};
    StudioEditorMedia media{{studio, music, sources, folder.path(), std::make_shared<PangoTextSetter>()}};
    QtMainExecutor main;
    QtScheduler scheduler;
    // The session's sound server when a test listens, else the silent clock.
    std::unique_ptr<AudioOutput> audio;
    EditorWorker worker;
    InspectorServices inspector;
    IgnoringRevealer revealer;
    std::unique_ptr<TakeEditorPages> pages;
    LibraryItem item;
    std::filesystem::path takeFolder;

    explicit RecordedTake(bool withSound = false) {
        if (withSound)
            audio = std::make_unique<QtAudioOutput>(scheduler);
        else
            audio = std::make_unique<NullAudioOutput>(scheduler);
        pages = std::make_unique<TakeEditorPages>(
            TakeEditorPages::Dependencies{.editor = {media, main, worker, scheduler, *audio, nullptr},
                                          .revealer = revealer,
                                          .inspector = inspector,
                                          .libraryRoot = root});
        FlowTarget target;
        target.device = "iPhone 15";
        TakeLog log("take-1", "Demo", "Writing a note", "2026-01-01T10:00:00Z", "raw.mp4", 0, target);
        log.durationMs = 3000;
        log.clean = true;
        log.display = TakeDisplay{.scale = 1, .size = Size{390, 844}, .inferred = std::nullopt};
        ProjectLibrary(root).openProject("Demo", log.target, std::chrono::system_clock::now());
        takeFolder = root / "demo" / "takes" / log.takeId;
        std::filesystem::create_directories(takeFolder);
        DocumentCoding::writeJSON(log, takeFolder / "events.json");
        std::filesystem::copy_file(
            testing::madeOnce("editor-view-take.mp4",
                              {"-f", "lavfi", "-i", "testsrc2=size=390x844:rate=30:duration=3", "-c:v",
                               "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-g", "10"}),
            takeFolder / log.video);
        item.log = log;
        item.projectName = "Demo";
        item.projectFolder = "demo";
    }

    std::unique_ptr<TakeEditorView> open() {
        TakeEditor editor = pages->open(item, nullptr);
        EXPECT_TRUE(editor.actions.has_value());
        std::unique_ptr<TakeEditorView> view(static_cast<TakeEditorView*>(editor.view));
        view->resize(1240, 780);
        view->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(view.get()));
        return view;
    }
};

TEST(TakeEditorMedia, ThePreviewShowsTheSpinnerThenTheCompositorsFrameForThePlayhead) {
    RecordedTake take;
    std::unique_ptr<TakeEditorView> view = take.open();
    PreviewCanvas& canvas = *view->canvas();
    // The load runs on the worker: the first picture is the spinner alone.
    EXPECT_TRUE(canvas.progress()->isVisible());
    EXPECT_FALSE(canvas.playerLayer()->isVisible());

    ASSERT_TRUE(QTest::qWaitFor([&] { return view->model().plan() || view->model().error(); }, 60000));
    ASSERT_FALSE(view->model().error()) << *view->model().error();
    EXPECT_TRUE(canvas.playerLayer()->isVisible());
    EXPECT_FALSE(canvas.progress()->isVisible());
    const RenderPlan& plan = *view->model().plan();
    EXPECT_DOUBLE_EQ(canvas.aspectRatio(), static_cast<double>(plan.output.width) / plan.output.height);

    bool shown = false;
    view->model().player().seek(1000, [&] { shown = true; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown; }, 30000));
    QApplication::processEvents();
    const std::shared_ptr<const Bitmap> frame = canvas.playerLayer()->surface()->frame();
    ASSERT_TRUE(frame);
    const Bitmap expected = RenderComposition::make(plan, take.takeFolder / "raw.mp4", false).image(1000);
    ASSERT_EQ(frame->width(), expected.width());
    ASSERT_EQ(frame->height(), expected.height());
    EXPECT_GE(testing::psnr(kit::imageCopy(*frame), kit::imageCopy(expected)), 40);

    testing::screenshot(*view, "editor/recorded-take");
}

TEST(TakeEditorMedia, AnUnreadableRenderDocumentShowsTheCardAndNoPlayer) {
    RecordedTake take;
    std::ofstream(take.takeFolder / "render.json") << "{ not json";
    std::unique_ptr<TakeEditorView> view = take.open();
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->model().error().has_value(); }, 60000));
    PreviewCanvas& canvas = *view->canvas();
    EXPECT_TRUE(canvas.errorCard()->isVisible());
    EXPECT_FALSE(canvas.playerLayer()->isVisible());
    EXPECT_FALSE(canvas.progress()->isVisible());
    EXPECT_FALSE(canvas.errorMessage()->text().isEmpty());
    EXPECT_FALSE(view->exportButton()->isEnabled());
}

// The app's way in: a main window opens the take through the editor factory, publishes the editor's
// actions to the Take menu, and a take opened again after Back gets a fresh editor (inspector shown,
// Style tab, no raw take sheet), even when the old one was playing as it went.
TEST(TakeEditorMedia, AMainWindowOpensTheTakeAndAReopenedTakeStartsAfresh) {
    RecordedTake take;
    BlockingPool libraryPool{2};
    UserDefaults defaults{take.folder / "defaults.json"};
    defaults.set("OnboardingCompleted", true);
    ActivityMonitor activity{defaults, take.scheduler};
    ThumbnailCache thumbnails{libraryPool};
    AppCommands commands;
    const SiteLinks site = SiteLinks::of("https://clipmoor.example");
    MainWindow window(MainWindow::Dependencies{
        .services = LibraryWindowServices{.root = take.root,
                                          .main = take.main,
                                          .scheduler = take.scheduler,
                                          .pool = libraryPool,
                                          .activity = activity,
                                          .thumbnails = thumbnails,
                                          .revealer = take.revealer,
                                          .site = site,
                                          .reduceMotion = true,
                                          .makeEditor =
                                              [&take](const LibraryItem& item, QWidget* parent) {
                                                  return take.pages->open(item, parent);
                                              },
                                          .makeActivity = {}},
        .commands = commands,
        .defaults = defaults,
        .openWelcome = {}});
    addCommandMenus(window, commands);
    window.setWindowTitle("Clipmoor");
    window.resize(1240, 780);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    window.activateWindow();
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return window.model().loaded() && window.model().item("take-1"); }, 20000));

    // The view declares no meta-object of its own: found by its object name.
    auto editor = [&] {
        return static_cast<TakeEditorView*>(window.findChild<QWidget*>(QStringLiteral("takeEditor")));
    };
    window.open("take-1");
    ASSERT_NE(editor(), nullptr);
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Writing a note"));
    EXPECT_TRUE(commands.hasEditor());
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return editor()->model().plan() || editor()->model().error(); }, 60000));
    ASSERT_FALSE(editor()->model().error()) << *editor()->model().error();
    editor()->setInspectorShown(false);
    editor()->setTab(InspectorTab::sound);
    editor()->setShowRaw(true);
    editor()->model().togglePlay();

    QPointer<QWidget> old = editor();
    window.back();
    EXPECT_FALSE(commands.hasEditor());
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Clipmoor"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return old.isNull(); }, 5000));
    window.open("take-1");
    ASSERT_NE(editor(), nullptr);
    EXPECT_TRUE(editor()->inspectorShown());
    EXPECT_EQ(editor()->tab(), InspectorTab::style);
    EXPECT_FALSE(editor()->showingRaw());
    EXPECT_FALSE(editor()->model().isPlaying());
}

TEST(TakeEditorMedia, SpacePlaysTheTakesSoundIntoTheSessionAndSpaceAgainSilencesIt) {
    using namespace std::chrono_literals;
    const char* sink = std::getenv("CLIPMOOR_TEST_SINK");
    if (sink == nullptr)
        GTEST_SKIP() << "the session has no sound server (pulseaudio, pulseaudio-utils)";
    RecordedTake take(true);
    std::unique_ptr<TakeEditorView> view = take.open();
    ReviewModel& model = view->model();
    ASSERT_TRUE(QTest::qWaitFor([&] { return model.plan() || model.error(); }, 60000));
    ASSERT_FALSE(model.error()) << *model.error();
    // A 1 kHz tone laid under the whole take, as the user adds a sound file.
    const std::filesystem::path tone =
        testing::madeOnce("editor-view-tone.m4a",
                          {"-f", "lavfi", "-i", "sine=f=1000:r=48000:d=3", "-c:a", "aac", "-b:a", "128k"});
    model.edit("Add Audio", std::nullopt, [&](RenderDocument& document) { addAudio(document, tone, 0); });
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return (model.plan() && !model.plan()->audio.clips.empty() && !model.rebuilding()) ||
                   model.error();
        },
        60000));
    ASSERT_FALSE(model.error()) << *model.error();
    view->activateWindow();
    view->body()->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->body()->hasFocus(); }, 5000));

    testing::SinkRecording recording(sink);
    QTest::qWait(2000);  // parec has started by then: silence first
    const auto played = std::chrono::steady_clock::now();
    QTest::keyClick(view->body(), Qt::Key_Space);
    QTest::qWait(1000);
    QTest::keyClick(view->body(), Qt::Key_Space);
    const auto paused = std::chrono::steady_clock::now();
    EXPECT_FALSE(model.isPlaying());
    recording.finish();
    ASSERT_GT(recording.size(), 48000u);

    constexpr double heard = 0.02;
    bool toneWhilePlaying = false;
    for (std::size_t block = 0; block + 480 <= recording.size(); block += 480) {
        const auto at = recording.at(block);
        if (at > played + 300ms && at < paused && recording.level(block) > heard)
            toneWhilePlaying = true;
        if (at > paused + 150ms) {
            EXPECT_LT(recording.level(block), heard) << "sound " << (at - paused) / 1ms << " ms after pause";
        }
    }
    EXPECT_TRUE(toneWhilePlaying) << "no sound reached the sink while playing";
}

}  // namespace
}  // namespace clipmoor
