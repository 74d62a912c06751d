// A burst of 1,000 router reports reaching the app's main thread while the Activity page and the
// tray menu are shown: the whole burst with its redraws, and how late a 16 ms main-thread timer runs
// meanwhile ("timer_late_ms", the worst of the run; the goal is under 50 ms). The anchor is the same
// reports recorded by the monitor alone, with nothing drawing. Runs on Qt's offscreen platform.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <cstdlib>

#include "AppFeature/activity/ActivityMonitor.h"
#include "AppViews/activity/ActivityPage.h"
#include "AppViews/activity/AgentTray.h"
#include "AppViews/main/QtMainThread.h"
#include "BenchSupport.h"
#include "TestSupport/TemporaryFolder.h"

namespace {

using namespace clipmoor;

constexpr int burst = 1000;

JSONValue with(std::string key, JSONValue value) {
    return JSONValue::object({{std::move(key), std::move(value)}});
}

// A take of steps: its start, then taps that each start and finish with a caption, then its end.
std::vector<ToolActivity> reports() {
    std::vector<ToolActivity> out;
    out.push_back(
        {ToolActivity::Kind::finished, "start_take", with("title", "Checkout"), JSONValue::Object{}, {}});
    while (static_cast<int>(out.size()) < burst - 1) {
        out.push_back({ToolActivity::Kind::started, "tap", JSONValue::Object{}, {}, {}});
        out.push_back({ToolActivity::Kind::finished,
                       "tap",
                       with("caption", "Step " + std::to_string(out.size())),
                       JSONValue::Object{},
                       {}});
    }
    out.resize(burst - 1);
    out.push_back({ToolActivity::Kind::finished, "end_take", JSONValue::Object{}, with("take_id", "t1"), {}});
    return out;
}

struct Scene {
    testing::TemporaryFolder folder{"clipmoor-burst-bench", "/dev/shm"};
    QtMainExecutor main;
    QtScheduler scheduler;
    UserDefaults defaults{folder.path() / "defaults.json"};
    ActivityMonitor activity{defaults, scheduler};
};

void BM_BurstWithActivityPageAndTray(benchmark::State& state) {
    bench::application();
    Scene scene;
    ActivityPage page(scene.activity, scene.main, scene.scheduler, true, {});
    page.resize(760, 640);
    page.show();
    AgentTray tray(scene.activity, scene.scheduler, QStringLiteral("Clipmoor"), {});
    const std::vector<ToolActivity> burstReports = reports();
    double worstLateMs = 0;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        qint64 expected = 16;
        QTimer ticker;
        ticker.setTimerType(Qt::PreciseTimer);
        QObject::connect(&ticker, &QTimer::timeout, [&] {
            worstLateMs = std::max(worstLateMs, static_cast<double>(clock.elapsed() - expected));
            expected = clock.elapsed() + 16;
        });
        ticker.start(16);
        int done = 0;
        // Posted one by one, as the services post each report.
        for (const ToolActivity& report : burstReports)
            scene.main.post([&scene, &done, report] {
                scene.activity.record(report);
                ++done;
            });
        while (done < burst)
            QApplication::processEvents(QEventLoop::AllEvents);
        // The coalesced redraws come after the burst.
        QApplication::processEvents(QEventLoop::AllEvents);
        ticker.stop();
    }
    state.counters["timer_late_ms"] = worstLateMs;
}
BENCHMARK(BM_BurstWithActivityPageAndTray)->Unit(benchmark::kMillisecond);

// Anchor: the same reports recorded with nothing observing.
void BM_BurstRecordAlone(benchmark::State& state) {
    bench::application();
    Scene scene;
    const std::vector<ToolActivity> burstReports = reports();
    for (auto _ : state) {
        for (const ToolActivity& report : burstReports)
            scene.activity.record(report);
    }
}
BENCHMARK(BM_BurstRecordAlone)->Unit(benchmark::kMillisecond);

}  // namespace
