// The take editor over the real media studio, as the app builds it: a recorded take (a lavfi
// movie) loads with the spinner showing, then the preview shows the compositor's own frame for the
// playhead; a render.json that cannot be read shows the error card and no player.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QLabel>
#include <QListView>
#include <QPointer>
#include <QToolButton>
#include <fstream>

#include "AppModels/editor/EditorWorker.h"
#include "AppModels/editor/StudioEditorMedia.h"
#include "AppModels/library/RenderSaves.h"
#include "AppViews/editor/PreviewCanvas.h"
#include "AppViews/editor/RawTakeSheet.h"
#include "AppViews/editor/RenderedPlayerView.h"
#include "AppViews/editor/TakeEditorPages.h"
#include "AppViews/editor/TakeEditorView.h"
#include "AppViews/kit/BitmapImage.h"
#include "AppViews/library/LibraryGrid.h"
#include "AppViews/library/TakeListModel.h"
#include "AppViews/main/CommandMenus.h"
#include "AppViews/main/MainWindow.h"
#include "AppViews/main/QtMainThread.h"
#include "AppViews/player/PlayerView.h"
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

// A portrait take of a phone app (3 s unless asked) in project "Demo", recorded as a lavfi movie, in a
// real library and media studio; editors opened through the app's own factory.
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
    // The editors' saves, told to the library windows on the main thread as the app does.
    RenderSaves saves;
    StudioEditorMedia media{
        {studio, music, sources, folder.path(), std::make_shared<PangoTextSetter>(),
         [this](const std::string& takeId) { main.post([this, takeId] { saves.saved(takeId); }); }}};
    QtMainExecutor main;
    QtScheduler scheduler;
    EditorWorker worker;
    InspectorServices inspector;
    IgnoringRevealer revealer;
    std::unique_ptr<TakeEditorPages> pages;
    LibraryItem item;
    std::filesystem::path takeFolder;

    explicit RecordedTake(bool withSound = false, int seconds = 3) {
        // The session's sound server when a test listens, else the silent clock.
        MakeAudioOutput audio = [this, withSound]() -> std::unique_ptr<AudioOutput> {
            if (withSound)
                return std::make_unique<QtAudioOutput>(scheduler);
            return std::make_unique<NullAudioOutput>(scheduler);
        };
        pages = std::make_unique<TakeEditorPages>(
            TakeEditorPages::Dependencies{.editor = {media, main, worker, scheduler, audio, nullptr},
                                          .revealer = revealer,
                                          .inspector = inspector,
                                          .libraryRoot = root});
        FlowTarget target;
        target.device = "iPhone 15";
        TakeLog log("take-1", "Demo", "Writing a note", "2026-01-01T10:00:00Z", "raw.mp4", 0, target);
        log.durationMs = seconds * 1000;
        log.clean = true;
        log.display = TakeDisplay{.scale = 1, .size = Size{390, 844}, .inferred = std::nullopt};
        ProjectLibrary(root).openProject("Demo", log.target, std::chrono::system_clock::now());
        takeFolder = root / "demo" / "takes" / log.takeId;
        std::filesystem::create_directories(takeFolder);
        DocumentCoding::writeJSON(log, takeFolder / "events.json");
        std::filesystem::copy_file(
            testing::madeOnce(
                seconds == 3 ? "editor-view-take.mp4"
                             : "editor-view-take-" + std::to_string(seconds) + ".mp4",
                {"-f", "lavfi", "-i", "testsrc2=size=390x844:rate=30:duration=" + std::to_string(seconds),
                 "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-g", "10"}),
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

// Lays a 1 kHz tone of `seconds` under the take once it has loaded, as the user adds a sound file,
// and waits for the plan that plays it.
void layTone(ReviewModel& model, int seconds) {
    ASSERT_TRUE(QTest::qWaitFor([&] { return model.plan() || model.error(); }, 60000));
    ASSERT_FALSE(model.error()) << *model.error();
    const std::string length = std::to_string(seconds);
    const std::filesystem::path tone = testing::madeOnce(
        seconds == 3 ? "editor-view-tone.m4a" : "editor-view-tone-" + length + ".m4a",
        {"-f", "lavfi", "-i", "sine=f=1000:r=48000:d=" + length, "-c:a", "aac", "-b:a", "128k"});
    model.edit("Add Audio", std::nullopt, [&](RenderDocument& document) { addAudio(document, tone, 0); });
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return (model.plan() && !model.plan()->audio.clips.empty() && !model.rebuilding()) ||
                   model.error();
        },
        60000));
    ASSERT_FALSE(model.error()) << *model.error();
}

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
    layTone(model, 3);
    if (HasFatalFailure())
        return;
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

// The raw take sheet's movie and the preview are two players, each heard on its own: the raw movie
// played beside the preview and closed with Done leaves the preview heard and its time moving on,
// as its transport says. A sound output shared by both let the raw movie take over the preview's
// sound, and the raw player's end stop the preview's clock while it still showed Pause.
TEST(TakeEditorMedia, PlayingTheRawTakeAndPressingDoneLeavesThePreviewHeardAndMoving) {
    using namespace std::chrono_literals;
    const char* sink = std::getenv("CLIPMOOR_TEST_SINK");
    if (sink == nullptr)
        GTEST_SKIP() << "the session has no sound server (pulseaudio, pulseaudio-utils)";
    // Long enough that the preview still plays after the sheet came and went on a loaded machine.
    constexpr int seconds = 30;
    RecordedTake take(true, seconds);
    std::unique_ptr<TakeEditorView> view = take.open();
    ReviewModel& model = view->model();
    layTone(model, seconds);
    if (HasFatalFailure())
        return;
    testing::TemporaryFolder folder{"clipmoor-sink"};
    testing::SinkListener listener(sink, folder.path() / "monitor.raw");
    ASSERT_TRUE(listener.until(false, 5s)) << "parec records nothing";

    model.togglePlay();
    ASSERT_TRUE(listener.until(true, 5s)) << "the preview is not heard";

    QToolButton* rawTake = nullptr;
    for (QToolButton* button : view->findChildren<QToolButton*>())
        if (button->defaultAction() == view->rawTakeAction())
            rawTake = button;
    ASSERT_NE(rawTake, nullptr);
    QTest::mouseClick(rawTake, Qt::LeftButton);
    QPointer<RawTakeSheet> sheet = view->rawSheet();
    ASSERT_FALSE(sheet.isNull());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(sheet));
    PlayerView& raw = *sheet->player();
    ASSERT_TRUE(QTest::qWaitFor([&] { return raw.ready(); }, 20000));
    QToolButton* play = nullptr;
    for (QToolButton* button : raw.findChildren<QToolButton*>())
        if (button->accessibleName() == QStringLiteral("Play"))
            play = button;
    ASSERT_NE(play, nullptr);
    QTest::mouseClick(play, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return raw.player().currentTimeMs() > 300; }, 10000))
        << "the raw movie does not play";
    // The raw movie has no sound: what is heard is the preview's.
    EXPECT_TRUE(listener.until(true, 2s)) << "the raw movie silenced the preview";

    QTest::mouseClick(sheet->doneButton(), Qt::LeftButton);
    EXPECT_FALSE(view->showingRaw());
    ASSERT_TRUE(QTest::qWaitFor([&] { return sheet.isNull(); }, 5000)) << "the sheet was not closed";
    ASSERT_TRUE(model.isPlaying());
    const double closedAt = model.playheadMs();
    ASSERT_LT(closedAt, (seconds - 3) * 1000.0) << "the take played to its end before the test could look";
    EXPECT_TRUE(QTest::qWaitFor([&] { return model.playheadMs() > closedAt + 500; }, 5000))
        << "the preview's time stopped at " << closedAt << " ms";
    EXPECT_TRUE(listener.until(true, 2s)) << "the preview is not heard after Done";
}

// Fault: a card keeping its take's old look. The background chosen in the editor is saved; back in
// the library (Ctrl+[) the take's card shows it behind its frame, without a reload asked for.
TEST(TakeEditorMedia, ACardFollowsTheBackgroundChosenInTheEditor) {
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
                                          .makeActivity = {},
                                          .renderSaves = &take.saves},
        .commands = commands,
        .defaults = defaults,
        .openWelcome = {}});
    addCommandMenus(window, commands);
    window.resize(1240, 780);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    QListView* cards = window.grid()->cards();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return !cards->model()->index(0, 0).data(TakeListModel::frameRole).value<QImage>().isNull(); },
        20000));
    const auto cardPicture = [&] {
        testing::settle(window);
        return cards->viewport()->grab(cards->visualRect(cards->model()->index(0, 0))).toImage();
    };
    // As the user does it: the card opens the editor, a chip of the Style tab picks the background,
    // Ctrl+[ goes back to the library: after the edit's save, or at once (the closing editor saves).
    const auto chooseInEditor = [&](const std::string& id, const std::string& name, bool atOnce) {
        QTest::mouseClick(cards->viewport(), Qt::LeftButton, {},
                          cards->visualRect(cards->model()->index(0, 0)).center());
        ASSERT_EQ(window.detail(), "editor");
        auto* editor = static_cast<TakeEditorView*>(window.findChild<QWidget*>(QStringLiteral("takeEditor")));
        ASSERT_NE(editor, nullptr);
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return editor->model().plan() || editor->model().error(); }, 60000));
        ASSERT_FALSE(editor->model().error()) << *editor->model().error();
        QAbstractButton* chip = nullptr;
        for (QAbstractButton* button : editor->findChildren<QAbstractButton*>())
            if (button->accessibleName() == QString::fromStdString(name) && button->isVisible())
                chip = button;
        ASSERT_NE(chip, nullptr);
        QTest::mouseClick(chip, Qt::LeftButton, {}, QPoint(chip->width() / 2, 8));
        ASSERT_EQ(editor->model().document().style.background, id);
        // The save runs after the edit's pause; the library is read again once it is written.
        if (!atOnce) {
            ASSERT_TRUE(QTest::qWaitFor(
                [&] {
                    const LibraryItem* item = window.model().item("take-1");
                    return item && item->background == id;
                },
                20000));
        }
        QTest::keyClick(&window, Qt::Key_BracketLeft, Qt::ControlModifier);
        ASSERT_EQ(window.detail(), "library");
    };
    QImage shown = cardPicture();
    struct Choice {
        const char* id;
        const char* name;
        bool atOnce;
    };
    for (const Choice& c : {Choice{"sunset", "Sunset", false}, Choice{"ocean", "Ocean", true}}) {
        const std::string id = c.id;
        SCOPED_TRACE(c.name);
        chooseInEditor(id, c.name, c.atOnce);
        if (HasFatalFailure())
            return;
        EXPECT_TRUE(QTest::qWaitFor([&] { return testing::psnr(cardPicture(), shown) < 25; }, 20000))
            << "the card still shows the take's old background";
        testing::screenshot(window, "library/card-background-" + id);
        shown = cardPicture();
    }
}

}  // namespace
}  // namespace clipmoor
