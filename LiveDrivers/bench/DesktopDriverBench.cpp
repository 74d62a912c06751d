// What an action on a desktop app costs through the driver, on the fixture app with its 500-row list
// inside tests/x11/x11-session.sh: a tap on Add followed by snapshots until two in a row agree (the
// settled screen, without the studio's fixed waits), and the driver's snapshot (permission probe
// included), each beside the bare element snapshot of the same app in the same run (the anchor).

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>

#include "DemoCore/time/Clock.h"
#include "LiveDrivers/DesktopFilming.h"
#include "LiveDrivers/LiveDesktopApp.h"
#include "LiveDrivers/MacAppDriver.h"
#include "MacDriver/MacTargetElements.h"
#include "MacDriver/StatusItems.h"
#include "TestSupport/BuildPaths.h"

namespace clipmoor {
namespace {

struct Fixture {
    DesktopPermissions permissions;
    std::shared_ptr<AccessibilityBackend> accessibility = AccessibilityBackend::make();
    std::shared_ptr<MacTarget> target;
    std::unique_ptr<MacAppDriver> driver;

    Fixture() {
        auto clock = std::make_shared<SystemClock>();
        permissions.request();
        MacDesktop desktop = makeX11Desktop(*clock);
        // The bare target, for the anchor: the same app, read without the driver.
        MacLaunchRequest request;
        request.appPath = CLIPMOOR_FIXTURE_APP;
        request.environment = {{"QT_QPA_PLATFORM", "xcb"}};
        target = MacTarget::launch(request, desktop);
        DesktopLaunch launch;
        launch.appPath = CLIPMOOR_FIXTURE_APP;
        launch.environment = {{"QT_QPA_PLATFORM", "xcb"}};
        auto launcher = makeLiveDesktopLauncher(LiveDesktopServices{.desktop = desktop,
                                                                    .clock = clock,
                                                                    .tray = makeSessionStatusItems(),
                                                                    .accessibility = accessibility,
                                                                    .permissions = &permissions});
        FlowTarget flowTarget;
        flowTarget.kind = TargetKind::macos;
        driver = std::make_unique<MacAppDriver>(
            flowTarget, std::vector<std::string>{}, false, FlowEnvironment{}, launcher(launch),
            MacAppDriverServices{.launch = launcher,
                                 .makeRecorder = DesktopFilming::windowRecorder,
                                 .screenshot = DesktopFilming::windowScreenshot,
                                 .clock = clock});
    }
    ~Fixture() {
        driver->close();
        target->terminate();
    }
};

Fixture& fixture() {
    static Fixture shared;
    return shared;
}

void BM_ElementSnapshotAnchor(benchmark::State& state) {
    MacTargetElements elements(fixture().target, fixture().accessibility);
    for (auto _ : state)
        benchmark::DoNotOptimize(elements.snapshot(40));
}

void BM_DriverSnapshot(benchmark::State& state) {
    MacAppDriver& driver = *fixture().driver;
    for (auto _ : state)
        benchmark::DoNotOptimize(driver.snapshot(std::nullopt));
}

void BM_TapToSettledScreen(benchmark::State& state) {
    MacAppDriver& driver = *fixture().driver;
    std::int64_t snapshots = 0;
    for (auto _ : state) {
        ScreenState screen = driver.snapshot(std::nullopt);
        std::optional<UIElement> add;
        for (const UIElement& element : screen.elements)
            if (element.label == "Add")
                add = element;
        if (!add) {
            state.SkipWithError("no Add button");
            return;
        }
        driver.tap(add, Point{});
        std::string digest = driver.snapshot(std::nullopt).digest();
        for (;;) {
            ++snapshots;
            std::string next = driver.snapshot(std::nullopt).digest();
            if (next == digest)
                break;
            digest = std::move(next);
        }
    }
    state.counters["snapshots_per_tap"] =
        benchmark::Counter(static_cast<double>(snapshots) / state.iterations());
}

BENCHMARK(BM_ElementSnapshotAnchor)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_DriverSnapshot)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_TapToSettledScreen)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace
}  // namespace clipmoor
