// Every routed call reaches the activity monitor twice on the main thread, so a burst of reports
// must cost little there: recording is measured per burst of 1,000 reports (a take's taps with
// captions), beside its anchor, one write of the user defaults, which the monitor does at most once
// a second whatever the burst.
#include <benchmark/benchmark.h>

#include "AppFeature/activity/ActivityMonitor.h"
#include "DemoCoreTesting/ManualClock.h"
#include "TestSupport/TemporaryFolder.h"

namespace {

using namespace clipmoor;
using namespace std::chrono_literals;

std::vector<ToolActivity> burst() {
    std::vector<ToolActivity> reports;
    reports.push_back(ToolActivity{ToolActivity::Kind::finished,
                                   "start_take",
                                   JSONValue::object({{"title", "Demo"}}),
                                   JSONValue::Object{},
                                   {}});
    for (int i = 0; reports.size() < 1000; ++i) {
        const JSONValue arguments =
            JSONValue::object({{"caption", "Open the settings " + std::to_string(i)},
                               {"selector", JSONValue::object({{"label", "Settings"}})}});
        reports.push_back(ToolActivity{ToolActivity::Kind::started, "tap", arguments, {}, {}});
        reports.push_back(ToolActivity{
            ToolActivity::Kind::finished, "tap", arguments, JSONValue::object({{"ok", true}}), {}});
    }
    return reports;
}

void BM_RecordBurstOf1000(benchmark::State& state) {
    testing::TemporaryFolder folder("clipmoor-bench", "/dev/shm");
    testing::ManualClock clock;
    UserDefaults defaults(folder.path() / "defaults.json");
    const std::vector<ToolActivity> reports = burst();
    for (auto _ : state) {
        ActivityMonitor monitor(defaults, clock);
        for (const ToolActivity& report : reports) {
            monitor.record(report);
            clock.advance(1ms);
        }
        benchmark::DoNotOptimize(monitor.log().front());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(reports.size()));
}
BENCHMARK(BM_RecordBurstOf1000)->Unit(benchmark::kMillisecond);

// Anchor: one store of the last call's time.
void BM_AnchorOneDefaultsWrite(benchmark::State& state) {
    testing::TemporaryFolder folder("clipmoor-bench", "/dev/shm");
    UserDefaults defaults(folder.path() / "defaults.json");
    for (auto _ : state)
        defaults.set(ActivityMonitor::lastCallKey, JSONValue("2026-12-17T01:00:00Z"));
}
BENCHMARK(BM_AnchorOneDefaultsWrite)->Unit(benchmark::kMillisecond);

}  // namespace
