// What recording an event costs the caller, beside the cheapest thread-safe alternative (a push
// onto a mutex-guarded vector), with the server holding every request; and what writing a batch
// body costs, beside nlohmann-json writing the same document.
#include <benchmark/benchmark.h>

#include <mutex>
#include <nlohmann/json.hpp>
#include <vector>

#include "DemoCoreTesting/ManualClock.h"
#include "Telemetry/TelemetryService.h"
#include "TelemetryTesting/FakeTelemetryTransport.h"
#include "TestSupport/TemporaryFolder.h"

namespace {

using namespace clipmoor;

const TelemetryEvent& sampleEvent() {
    static const TelemetryEvent event =
        TelemetryEvent::mcpToolCalled("tap", true, 42, std::nullopt, "claude-code");
    return event;
}

// One service for all threads, its transport holding the first batch for the whole run.
struct HeldService {
    clipmoor::testing::TemporaryFolder folder;
    UserDefaults defaults{folder / "defaults.json"};
    clipmoor::testing::ManualClock clock;
    clipmoor::testing::FakeTelemetryTransport transport;
    TelemetryService service{defaults, clock, {}};
    HeldService() {
        transport.hold();
        service.start(clipmoor::testing::sampleConfig(), transport);
    }
    ~HeldService() { transport.release(); }
};

void TrackFromThreads(benchmark::State& state) {
    static HeldService* held = nullptr;
    if (state.thread_index() == 0)
        held = new HeldService;
    for (auto _ : state)
        held->service.track(sampleEvent());
    if (state.thread_index() == 0) {
        delete held;
        held = nullptr;
    }
}
BENCHMARK(TrackFromThreads)->Threads(8)->UseRealTime();

// The anchor: a copy of the same event pushed under a lock (cleared now and then, as the queue's cap does).
void MutexVectorPush(benchmark::State& state) {
    static std::mutex lock;
    static std::vector<TelemetryEvent> events;
    for (auto _ : state) {
        std::lock_guard guard(lock);
        if (events.size() >= 200)
            events.clear();
        events.push_back(sampleEvent());
    }
}
BENCHMARK(MutexVectorPush)->Threads(8)->UseRealTime();

std::vector<QueuedEvent> batchOf200() {
    std::vector<QueuedEvent> batch;
    for (int i = 0; i < 200; ++i)
        batch.push_back({TelemetryEvent::takeEnded(i % 2 == 0, {"stray_tap", "slow_settle"}, false, true),
                         SystemTime(std::chrono::milliseconds(1765930000000 + i))});
    return batch;
}

void Body200Events(benchmark::State& state) {
    clipmoor::testing::ManualClock clock;
    clipmoor::testing::FakeTelemetryTransport transport;
    TelemetryClient client(clipmoor::testing::sampleConfig(), transport, clock);
    const auto batch = batchOf200();
    for (auto _ : state)
        benchmark::DoNotOptimize(client.makeBody(batch));
}
BENCHMARK(Body200Events);

// The anchor: the same document, already built, written by nlohmann-json.
void NlohmannDump200Events(benchmark::State& state) {
    clipmoor::testing::ManualClock clock;
    clipmoor::testing::FakeTelemetryTransport transport;
    TelemetryClient client(clipmoor::testing::sampleConfig(), transport, clock);
    const nlohmann::json document = nlohmann::json::parse(client.makeBody(batchOf200()));
    for (auto _ : state)
        benchmark::DoNotOptimize(document.dump());
}
BENCHMARK(NlohmannDump200Events);

}  // namespace
