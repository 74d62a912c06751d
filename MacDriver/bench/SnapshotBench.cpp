// What a snapshot of a desktop app costs: the fixture with its 500-row list, mousepad (GTK 3, its
// menus and document) and a form page in Chromium's app mode, each read and flattened by the driver,
// and a press settled into a new screen, beside a pyatspi walk of the same tree reading role, name
// and screen extents of every element (the anchor), in the same run. Runs inside
// tests/x11/x11-session.sh; an app that is not installed is skipped.
//
//   tests/x11/x11-session.sh build/MacDriver/MacDriverBench

#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "DemoCore/process/ChildProcess.h"
#include "DemoCore/process/Shell.h"
#include "MacDriver/MacElementHandles.h"
#include "TestSupport/BuildPaths.h"
#include "TestSupport/TemporaryFolder.h"

namespace {

using namespace clipmoor;

const char* const formPage = R"(<!doctype html><html><head><title>Sign up</title></head><body>
<h1>Sign up</h1><form><label for="name">Your name</label><input id="name" type="text">
<button type="submit">Send</button></form></body></html>)";

// One app, started once for the whole run and ready once its window can be read.
struct App {
    testing::TemporaryFolder folder{"clipmoor-bench"};
    std::unique_ptr<ChildProcess> process;
    std::shared_ptr<AccessibilityBackend> accessibility = AccessibilityBackend::make();
    std::optional<AXApp> app;
    std::optional<AXElement> window;

    App(const std::string& program, std::vector<std::string> arguments) {
        if (!std::filesystem::exists(program))
            throw std::runtime_error(program + " is not installed");
        for (auto& argument : arguments)
            if (const auto at = argument.find("{folder}"); at != std::string::npos)
                argument.replace(at, 8, folder.path().string());
        std::ofstream(folder / "form.html") << formPage;
        process = ChildProcess::spawn(program, arguments,
                                      {{"QT_QPA_PLATFORM", "xcb"},
                                       {"QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1"},
                                       {"HOME", folder.path().string()}});
        for (int attempt = 0; attempt < 400; ++attempt) {
            app = AXApp::forPid(*accessibility, process->pid());
            window = app->window();
            if (window && window->frame() && !window->frame()->isEmpty())
                return;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        throw std::runtime_error(program + " never showed its window");
    }

    // Started on first use; none (and the reason) when it cannot be.
    static App* shared(const std::string& name, std::string& error) {
        static std::map<std::string, std::unique_ptr<App>> apps;
        static std::map<std::string, std::string> errors;
        if (!apps.contains(name) && !errors.contains(name)) {
            try {
                if (name == "fixture")
                    apps[name] = std::make_unique<App>(CLIPMOOR_FIXTURE_APP, std::vector<std::string>{});
                else if (name == "mousepad")
                    apps[name] = std::make_unique<App>("/usr/bin/mousepad", std::vector<std::string>{});
                else
                    apps[name] = std::make_unique<App>(
                        "/usr/bin/chromium",
                        std::vector<std::string>{
                            "--app=file://{folder}/form.html", "--force-renderer-accessibility",
                            "--no-sandbox", "--disable-gpu", "--no-first-run",
                            "--disable-background-networking", "--disable-component-update", "--disable-sync",
                            "--user-data-dir={folder}/profile"});
                // Chromium fills its page's tree in once the page has loaded.
                std::this_thread::sleep_for(std::chrono::seconds(2));
            } catch (const std::exception& failure) {
                errors[name] = failure.what();
            }
        }
        if (const auto found = errors.find(name); found != errors.end()) {
            error = found->second;
            return nullptr;
        }
        return apps[name].get();
    }
};

void BM_Snapshot(benchmark::State& state, const char* name) {
    std::string error;
    App* app = App::shared(name, error);
    if (!app) {
        state.SkipWithError(error.c_str());
        return;
    }
    MacElementHandles handles;
    std::size_t elements = 0;
    for (auto _ : state) {
        const auto screen = handles.snapshot(*app->app, *app->window, 40);
        elements = screen.elements.size();
        benchmark::DoNotOptimize(elements);
    }
    state.counters["elements"] = static_cast<double>(elements);
}
BENCHMARK_CAPTURE(BM_Snapshot, fixture, "fixture")->Unit(benchmark::kMillisecond)->MinTime(3);
BENCHMARK_CAPTURE(BM_Snapshot, mousepad, "mousepad")->Unit(benchmark::kMillisecond)->MinTime(3);
BENCHMARK_CAPTURE(BM_Snapshot, chromium_page, "chromium_page")->Unit(benchmark::kMillisecond)->MinTime(3);

void BM_PressToSettledScreen(benchmark::State& state) {
    std::string error;
    App* app = App::shared("fixture", error);
    if (!app) {
        state.SkipWithError(error.c_str());
        return;
    }
    App& fixture = *app;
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
void BM_PyatspiWalk(benchmark::State& state, const char* name) {
    std::string error;
    App* app = App::shared(name, error);
    if (!app) {
        state.SkipWithError(error.c_str());
        return;
    }
    constexpr int rounds = 5;
    double nodes = 0;
    for (auto _ : state) {
        const auto result =
            Shell::run("/usr/bin/python3",
                       {CLIPMOOR_PYATSPI_WALK, std::to_string(app->process->pid()), std::to_string(rounds)});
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
BENCHMARK_CAPTURE(BM_PyatspiWalk, fixture, "fixture")
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(3);
BENCHMARK_CAPTURE(BM_PyatspiWalk, mousepad, "mousepad")
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(3);
BENCHMARK_CAPTURE(BM_PyatspiWalk, chromium_page, "chromium_page")
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(3);

}  // namespace
