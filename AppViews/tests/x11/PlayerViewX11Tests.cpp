// The player's view and the Edit menu on the test desktop: the view keeps its player for the same
// file, its picture is the frame asked for, its sound reaches the session's sound server, and the
// Edit menu names and runs the next undo step.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QImage>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QTimer>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "AppModels/editor/EditorWorker.h"
#include "AppViews/main/QtMainThread.h"
#include "AppViews/player/PlayerView.h"
#include "AppViews/player/QtAudioOutput.h"
#include "AppViews/player/VideoSurface.h"
#include "AppViews/undo/UndoMenu.h"
#include "AppViewsTestSupport.h"
#include "DemoCore/process/Shell.h"
#include "MediaIOTesting/MediaFixtures.h"
#include "SinkRecording.h"
#include "TestSupport/BuildPaths.h"

namespace clipmoor {
namespace {

using namespace std::chrono_literals;

QApplication& application() {
    static int argc = 1;
    static char name[] = "AppViewsX11Tests";
    static char* argv[] = {name, nullptr};
    // Never destroyed: Qt's own statics may go first at exit.
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

// 3 s at 30 fps, frame n showing n, with a 1 kHz tone.
const std::filesystem::path& toneMovie(int seconds = 3) {
    static std::map<int, std::filesystem::path> made;
    auto& movie = made[seconds];
    if (movie.empty())
        movie = testing::madeOnce(
            "player-tone-" + std::to_string(seconds) + ".mp4",
            {"-f",       "lavfi",   "-i",      testing::indexSource(160, 96, 30, seconds),
             "-f",       "lavfi",   "-i",      "sine=f=1000:r=48000:d=" + std::to_string(seconds),
             "-c:v",     "libx264", "-preset", "veryfast",
             "-pix_fmt", "yuv420p", "-g",      "10",
             "-c:a",     "aac",     "-b:a",    "128k",
             "-shortest"});
    return movie;
}

struct ViewBench {
    QApplication& app = application();
    QtMainExecutor main;
    QtScheduler scheduler;
    EditorWorker worker;
    PlayerView view{{main, worker, scheduler, [this] { return std::make_unique<QtAudioOutput>(scheduler); }},
                    toneMovie()};

    ViewBench() {
        view.resize(320, 240);
        view.show();
        EXPECT_TRUE(QTest::qWaitFor([&] { return view.ready(); }, 20000));
    }
    void seekAndWait(double ms) {
        bool done = false;
        view.player().seek(ms, [&] { done = true; });
        ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, 20000));
    }
};

TEST(PlayerViewX11, TheSameFileKeepsThePlayerAndAnotherStartsOver) {
    ViewBench bench;
    bench.seekAndWait(1000);
    MediaPlayer* first = &bench.view.player();
    bench.view.setUrl(toneMovie());
    EXPECT_EQ(&bench.view.player(), first);
    EXPECT_EQ(bench.view.player().currentTimeMs(), 1000);

    bench.view.setUrl(toneMovie(2));
    EXPECT_EQ(bench.view.player().currentTimeMs(), 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return bench.view.ready(); }, 20000));
    EXPECT_EQ(bench.view.player().durationMs(), 2000);
    EXPECT_EQ(bench.view.player().status(), PlayerStatus::paused);  // never starts by itself
}

TEST(PlayerViewX11, APausedFrameIsPaintedAsDecoded) {
    ViewBench bench;
    bench.view.surface()->setFixedSize(320, 192);  // the movie's shape, twice its size
    bench.seekAndWait(1234);
    QApplication::processEvents();
    const QImage shot =
        bench.view.surface()->grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    ASSERT_EQ(shot.width(), 320);
    const ImageView view{shot.constBits(), shot.width(), shot.height(),
                         static_cast<std::ptrdiff_t>(shot.bytesPerLine())};
    EXPECT_EQ(testing::readIndex(view), 37);

    testing::screenshot(bench.view, "player-paused");
}

TEST(PlayerViewX11, TheEditMenuNamesAndRunsTheNextStep) {
    application();
    auto undo = std::make_shared<UndoManager>();
    QMainWindow window;
    QMenu* edit = window.menuBar()->addMenu("Edit");
    auto* menu = new UndoMenu(edit, undo);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_EQ(menu->undoAction()->text(), "Undo");
    EXPECT_FALSE(menu->undoAction()->isEnabled());

    int trim = 2000;
    std::function<void(int)> fileRestore = [&](int old) {
        undo->registerUndo(&trim, [&, old] {
            const int current = trim;
            trim = old;
            fileRestore(current);
        });
        undo->setActionName("Trim");
    };
    fileRestore(trim);
    trim = 3000;
    EXPECT_EQ(menu->undoAction()->text(), "Undo Trim");
    EXPECT_TRUE(menu->undoAction()->isEnabled());

    QTest::keyClick(&window, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(trim, 2000);
    EXPECT_EQ(menu->redoAction()->text(), "Redo Trim");
    menu->redoAction()->trigger();
    EXPECT_EQ(trim, 3000);
}

TEST(PlayerViewX11, TheToneIsHeardSoonAfterPlayAndNotAfterPause) {
    using testing::SinkRecording;
    const char* sink = std::getenv("CLIPMOOR_TEST_SINK");
    if (sink == nullptr)
        GTEST_SKIP() << "the session has no sound server (pulseaudio, pulseaudio-utils)";
    ViewBench bench;
    ASSERT_TRUE(QtAudioOutput(bench.scheduler).hasDevice());
    bench.seekAndWait(0);
    testing::SinkRecording recording(sink);
    QTest::qWait(2000);  // parec has started by then: silence first
    const auto played = std::chrono::steady_clock::now();
    bench.view.player().play();
    QTest::qWait(800);
    bench.view.player().pause();
    const auto paused = std::chrono::steady_clock::now();
    recording.finish();
    ASSERT_GT(recording.size(), 48000u);

    constexpr double heard = 0.02;  // the tone is at about 0.09
    std::optional<std::size_t> firstTone;
    for (std::size_t block = 0; block + 480 <= recording.size(); block += 480) {
        if (recording.level(block) > heard) {
            firstTone = block;
            break;
        }
    }
    ASSERT_TRUE(firstTone) << "no tone reached the sink";
    EXPECT_LE(recording.at(*firstTone) - played, 150ms);
    // The recording is placed in time from its end, which a loaded machine blurs by some tens of ms;
    // a tone far before play would mean the placement, not the player, is wrong.
    EXPECT_GE(recording.at(*firstTone) - played, -150ms);
    for (std::size_t block = 0; block + 480 <= recording.size(); block += 480) {
        const auto at = recording.at(block);
        if (at > paused + 150ms) {
            EXPECT_LT(recording.level(block), heard) << "sound " << (at - paused) / 1ms << " ms after pause";
        }
    }
}

}  // namespace
}  // namespace clipmoor
