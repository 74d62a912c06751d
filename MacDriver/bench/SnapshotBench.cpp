// What a snapshot of a desktop app costs: the fixture with its 500-row list read and flattened by
// the driver, and a press settled into a new screen, beside a pyatspi walk of the same tree reading role,
// name and screen extents of every element (the anchor), in the same run. Runs inside
// tests/x11/x11-session.sh.
//
//   tests/x11/x11-session.sh build/MacDriver/MacDriverBench

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "DemoCore/process/ChildProcess.h"
#include "DemoCore/process/Shell.h"
#include "MacDriver/MacElementHandles.h"

namespace {

using namespace clipmoor;

// The fixture, started once for the whole run and ready once its window can be read.
struct Fixture {
    std::unique_ptr<ChildProcess> process;
    std::shared_ptr<AccessibilityBackend> accessibility = AccessibilityBackend::make();
    std::optional<AXApp> app;
    std::optional<AXElement> window;

    Fixture() {
        process =
            ChildProcess::spawn(CLIPMOOR_FIXTURE_APP, {},
                                {{"QT_QPA_PLATFORM", "xcb"}, {"QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1"}});
        for (int attempt = 0; attempt < 200; ++attempt) {
            app = AXApp::forPid(*accessibility, process->pid());
            window = app->window();
            if (window && window->frame())
                return;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        throw std::runtime_error("the fixture never showed its window");
    }

    static Fixture& shared() {
        static Fixture fixture;
        return fixture;
    }
};

void BM_Snapshot(benchmark::State& state) {
    auto& fixture = Fixture::shared();
    MacElementHandles handles;
    std::size_t elements = 0;
    for (auto _ : state) {
        const auto screen = handles.snapshot(*fixture.app, *fixture.window, 40);
        elements = screen.elements.size();
        benchmark::DoNotOptimize(elements);
    }
    state.counters["elements"] = static_cast<double>(elements);
}
BENCHMARK(BM_Snapshot)->Unit(benchmark::kMillisecond)->MinTime(3);

// From pressing "Add" to a settled screen: snapshots until two in a row are alike, as an action
// settles before it answers. The snapshot alone is the anchor.
void BM_PressToSettledScreen(benchmark::State& state) {
    auto& fixture = Fixture::shared();
    MacElementHandles handles;
    for (auto _ : state) {
        auto screen = handles.snapshot(*fixture.app, *fixture.window, 40);
        std::int64_t add = -1;
        for (const auto& element : screen.elements)
            if (element.role == "Button" && element.label == "Add")
                add = element.handle;
        if (add < 0 || !handles.lookup(add).press()) {
            state.SkipWithError("the fixture's Add button cannot be pressed");
            return;
        }
        auto previous = handles.snapshot(*fixture.app, *fixture.window, 40).digest();
        for (int round = 0; round < 20; ++round) {
            auto digest = handles.snapshot(*fixture.app, *fixture.window, 40).digest();
            if (digest == previous)
                break;
            previous = std::move(digest);
        }
    }
}
BENCHMARK(BM_PressToSettledScreen)->Unit(benchmark::kMillisecond)->MinTime(3);

// The anchor: the walk runs its rounds inside one Python process, which reports the mean time of a
// walk; its start-up is not counted.
void BM_PyatspiWalk(benchmark::State& state) {
    auto& fixture = Fixture::shared();
    constexpr int rounds = 5;
    double nodes = 0;
    for (auto _ : state) {
        const auto result = Shell::run(
            "/usr/bin/python3",
            {CLIPMOOR_PYATSPI_WALK, std::to_string(fixture.process->pid()), std::to_string(rounds)});
        if (!result.succeeded()) {
            state.SkipWithError(("pyatspi walk failed: " + result.stderr).c_str());
            return;
        }
        std::istringstream out(result.stdout);
        double milliseconds = 0;
        out >> milliseconds >> nodes;
        state.SetIterationTime(milliseconds / 1000);
    }
    state.counters["nodes"] = nodes;
}
BENCHMARK(BM_PyatspiWalk)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

}  // namespace
