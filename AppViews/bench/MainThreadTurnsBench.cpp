// The longest turn of the app's main thread while an agent works, beside the same windows idle over
// the same time, with the app's hang watchdog running ("hangs": records it wrote; the goal is no
// turn over 100 ms and no record):
//  - AgentCalls: 300 tool calls from 4 clients at once, each reported started and finished to the
//    main thread as the app's services post them, with the library window (sidebar, grid, footer)
//    and the tray showing;
//  - AgentExport: the agent's `export` of a 30 s 1280x800 take (x_16x9, the app's encoder speed)
//    through the media studio's tool entry on a request thread, the library window showing.
// Assistive technology as on a desktop: run it inside tests/x11/x11-session.sh with
// QT_QPA_PLATFORM=xcb and QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1, and the windows serve the accessibility
// bus ("atspi" 1); elsewhere the accessibility events are still made ("atspi" 0).
#include <benchmark/benchmark.h>

#include <QAccessible>
#include <QApplication>
#include <QElapsedTimer>
#include <QTest>
#include <atomic>
#include <thread>

#include "AppFeature/activity/ActivityMonitor.h"
#include "AppModels/commands/AppCommands.h"
#include "AppModels/library/ThumbnailCache.h"
#include "AppViews/activity/AgentTray.h"
#include "AppViews/main/MainWindow.h"
#include "AppViews/main/QtMainThread.h"
#include "AppViews/main/Reveal.h"
#include "BenchSupport.h"
#include "DemoCore/documents/DocumentCoding.h"
#include "DemoCore/process/Threads.h"
#include "ExportKit/studio/MediaStudio.h"
#include "MediaIOTesting/MediaFixtures.h"
#include "Telemetry/HangWatchdog.h"
#include "TestSupport/LoopbackServer.h"
#include "TestSupport/TemporaryFolder.h"

namespace {

using namespace clipmoor;

constexpr int clients = 4;
constexpr int callsEach = 75;
constexpr int exportSeconds = 30;

JSONValue with(std::string key, JSONValue value) {
    return JSONValue::object({{std::move(key), std::move(value)}});
}

// The app's services around the library window: a library with a 30 s take, the media studio over
// it, the activity monitor storing on the pool, the hang watchdog, and the window and tray.
struct App {
    testing::TemporaryFolder folder{"clipmoor-turns-bench"};
    std::filesystem::path root = folder / "Library";
    QtMainExecutor main;
    QtScheduler scheduler;
    BlockingPool pool;
    UserDefaults defaults{folder / "defaults.json"};
    ActivityMonitor activity{defaults, scheduler, {}, [this](const std::function<void()>& write) {
                                 if (!pool.post(write))
                                     write();
                             }};
    HangWatchdog hangs{
        HangWatchdog::Settings{folder / "DiagnosticReports", "Bench", "0"}, scheduler, scheduler, {}};
    ThumbnailCache thumbnails{pool};
    DesktopRevealer revealer{[](const std::filesystem::path&) {}};
    const SiteLinks site = SiteLinks::of("https://clipmoor.example");
    AppCommands commands;
    testing::LoopbackServer server;
    SystemClock clock;
    MusicLibrary music{folder / "music-cache", server.url("/music/")};
    AudioSourceCache sources;
    MediaStudio studio{{.libraryRoot = root,
                        .music = music,
                        .audioSources = sources,
                        .home = folder.path(),
                        .pool = pool,
                        .clock = clock,
                        .scan = {},
                        .frames = {},
                        .text = nullptr}};
    std::unique_ptr<MainWindow> window;
    std::unique_ptr<AgentTray> tray;

    App() {
        FlowTarget target;
        target.kind = TargetKind::macos;
        TakeLog log("take-1", "Demo", "Demo take", "2026-01-01T10:00:00Z", "raw.mp4", 0, target);
        log.durationMs = exportSeconds * 1000.0;
        for (int i = 0; i < exportSeconds / 2; ++i)
            log.steps.push_back(TakeStep{.index = i,
                                         .caption = "Step " + std::to_string(i + 1),
                                         .tMs = 1000.0 + i * 1800,
                                         .ok = true});
        ProjectLibrary(root).openProject("Demo", log.target, std::chrono::system_clock::now());
        const auto take = root / "demo" / "takes" / log.takeId;
        std::filesystem::create_directories(take);
        DocumentCoding::writeJSON(log, take / "events.json");
        std::filesystem::copy_file(
            testing::madeOnce("desktop-30s.mp4",
                              {"-f", "lavfi", "-i", "testsrc2=size=1280x800:rate=30:duration=30", "-c:v",
                               "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p"}),
            take / log.video);
        window = std::make_unique<MainWindow>(MainWindow::Dependencies{
            .services = LibraryWindowServices{.root = root,
                                              .main = main,
                                              .scheduler = scheduler,
                                              .pool = pool,
                                              .activity = activity,
                                              .thumbnails = thumbnails,
                                              .revealer = revealer,
                                              .site = site,
                                              .reduceMotion = false,
                                              .makeEditor =
                                                  [](const LibraryItem&, QWidget* parent) {
                                                      return TakeEditor{new QWidget(parent), std::nullopt};
                                                  },
                                              .makeActivity = {}},
            .commands = commands,
            .defaults = defaults,
            .openWelcome = [] {}});
        window->resize(1240, 780);
        window->show();
        tray = std::make_unique<AgentTray>(activity, scheduler, QStringLiteral("Clipmoor"),
                                           AgentTray::Actions{});
        (void)QTest::qWaitForWindowExposed(window.get());
        (void)QTest::qWaitFor([&] { return window->model().loaded(); }, 10000);
    }

    // A call reported as the router reports it: started, then finished, each posted to the main thread.
    void report(const std::string& tool, JSONValue arguments, std::atomic<int>& posted) {
        main.post([this, tool, arguments, &posted] {
            activity.record({ToolActivity::Kind::started, tool, arguments, {}, {}});
            ++posted;
        });
    }
    void finish(const std::string& tool, JSONValue arguments, JSONValue result, std::atomic<int>& posted) {
        main.post([this, tool, arguments, result, &posted] {
            activity.record({ToolActivity::Kind::finished, tool, arguments, result, {}});
            ++posted;
        });
    }

    std::size_t hangRecords() const {
        std::error_code error;
        std::size_t count = 0;
        for (const auto& entry : std::filesystem::directory_iterator(folder / "DiagnosticReports", error))
            count += entry.path().string().ends_with("-hang.json") ? 1 : 0;
        return count;
    }
};

App& app() {
    bench::application();
    // The accessibility events are made whether or not a bus listens.
    if (!QAccessible::isActive())
        QAccessible::setActive(true);
    static App made;
    return made;
}

// The same windows idle for as long as `busyMs` lasted: the anchor of each figure.
double idleLongestTurnMs(double busyMs) {
    bench::LoopWatch idle;
    idle.reset();
    QElapsedTimer clock;
    clock.start();
    idle.runUntil([&] { return static_cast<double>(clock.elapsed()) >= busyMs; },
                  static_cast<int>(busyMs) + 1000);
    return idle.longestGapMs();
}

void report(benchmark::State& state, App& a, double longestMs, double busyMs, std::size_t hangsBefore) {
    const double idleMs = idleLongestTurnMs(busyMs);
    state.counters["longest_turn_ms"] = longestMs;
    state.counters["idle_longest_turn_ms"] = idleMs;
    state.counters["ratio"] = idleMs > 0 ? longestMs / idleMs : 0;
    state.counters["hangs"] = static_cast<double>(a.hangRecords() - hangsBefore);
    state.counters["atspi"] = QGuiApplication::platformName() == QStringLiteral("xcb") ? 1 : 0;
}

void AgentCalls(benchmark::State& state) {
    App& a = app();
    const std::size_t hangsBefore = a.hangRecords();
    double longest = 0, busyMs = 0;
    for (auto _ : state) {
        std::atomic<int> posted{0};
        bench::LoopWatch watch;
        watch.reset();
        QElapsedTimer clock;
        clock.start();
        std::vector<std::thread> agents;
        for (int client = 0; client < clients; ++client) {
            agents.push_back(startThread([&a, &posted, client] {
                const char* tools[] = {"doctor", "list_targets", "observe", "tap"};
                for (int call = 0; call < callsEach; ++call) {
                    const std::string tool = tools[(client + call) % 4];
                    const JSONValue arguments = with("caption", "Client " + std::to_string(client));
                    a.report(tool, arguments, posted);
                    std::this_thread::sleep_for(std::chrono::milliseconds(2));
                    a.finish(tool, arguments, JSONValue::Object{}, posted);
                }
            }));
        }
        const bool done = watch.runUntil([&] { return posted.load() == 2 * clients * callsEach; }, 60000);
        for (std::thread& agent : agents)
            agent.join();
        if (!done)
            state.SkipWithError("the calls were not all reported");
        // The redraws they left.
        watch.runUntil([] { return true; }, 1000);
        longest = std::max(longest, watch.longestGapMs());
        busyMs = static_cast<double>(clock.elapsed());
    }
    report(state, a, longest, busyMs, hangsBefore);
}
BENCHMARK(AgentCalls)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void AgentExport(benchmark::State& state) {
    App& a = app();
    const std::size_t hangsBefore = a.hangRecords();
    double longest = 0, busyMs = 0;
    for (auto _ : state) {
        std::atomic<int> posted{0};
        std::atomic<bool> exported{false};
        bool ok = true;
        const JSONValue arguments = JSONValue::object({{"take_id", "take-1"},
                                                       {"presets", JSONValue::Array{JSONValue("x_16x9")}},
                                                       {"out_dir", "~/out"}});
        bench::LoopWatch watch;
        watch.reset();
        QElapsedTimer clock;
        clock.start();
        // The request thread: reports the call, runs the tool, reports its end.
        std::thread request = startThread([&] {
            a.report("export", arguments, posted);
            JSONValue result;
            try {
                result = a.studio.handle("export", arguments);
            } catch (const std::exception&) {
                ok = false;
            }
            a.finish("export", arguments, result, posted);
            exported = true;
        });
        watch.runUntil([&] { return exported.load() && posted.load() == 2; }, 600000);
        request.join();
        watch.runUntil([] { return true; }, 1000);
        if (!ok)
            state.SkipWithError("the export failed");
        longest = std::max(longest, watch.longestGapMs());
        busyMs = static_cast<double>(clock.elapsed());
    }
    report(state, a, longest, busyMs, hangsBefore);
}
BENCHMARK(AgentExport)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

}  // namespace
