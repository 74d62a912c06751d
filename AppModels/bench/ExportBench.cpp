// The editor's export and still previews on a 6 s portrait take through the real media studio, each
// figure beside its anchor in the same run:
//  - Export/Editor (ReviewModel::runExport of x_1x1, x_16x9 and readme_gif on the export runner, until the
//    model is told the end) beside Export/AgentTool (the studio's `export` of the same presets; want ≤ 1.05
//    ×), with the longest main-thread closure of the run (want ≤ 16 ms);
//  - Previews/Editor (every still preview of the take rendered afresh by the model) beside
//    Previews/ThumbnailLoop (MediaStudio::thumbnail over the same offered stills in a loop; want ≤ 1.1 ×).
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

#include "AppModels/editor/EditorWorker.h"
#include "AppModels/editor/ReviewModel.h"
#include "EditorFakes.h"
#include "RealStudio.h"
#include "WaitingQueue.h"

namespace clipmoor {
namespace {

using Steady = std::chrono::steady_clock;

const std::vector<std::string> presets{"x_1x1", "x_16x9", "readme_gif"};

// The main thread: the benchmark's thread runs what comes back and keeps the longest closure.
class TimedMain final : public MainExecutor {
  public:
    void post(std::function<void()> work) override {
        queue.post([this, work = std::move(work)] {
            const auto start = Steady::now();
            work();
            longest = std::max(longest, Steady::now() - start);
        });
    }
    testing::WaitingQueue queue;
    Steady::duration longest{};
};

struct ExportRig {
    testing::RealStudio real{6};
    MediaStudio& studio = real.studio;
    TimedMain main;
    EditorWorker worker;
    EditorWorker runner;
    testing::ManualClock clock;
    testing::RecordingTelemetry telemetry;
    UserDefaults defaults{real.folder / "defaults.json"};
    ExportServices services{runner, telemetry, defaults};
    std::unique_ptr<ReviewModel> model;

    ExportRig() {
        open();
        model->clearExportSelection();
        for (const std::string& id : presets)
            model->setPreset(id, true);
        // One run first, so neither figure pays for the first decode, fonts and caches.
        studio.exportTake(agentArgs());
    }
    // A new editor on the take, loaded; the last one goes with its pending previews.
    void open() {
        model.reset();
        model = std::make_unique<ReviewModel>(
            ReviewModel::Dependencies{real.media, main, worker, clock,
                                      std::make_shared<testing::FakePlayer>(), &services},
            "take-1");
        model->load();
        if (!main.queue.runUntil([&] { return model->take() || model->error(); }) || model->error())
            throw std::runtime_error("the take did not load");
    }
    static ExportArgs agentArgs() {
        ExportArgs args;
        args.takeId = "take-1";
        args.presets = presets;
        return args;
    }
    // How many of the offered stills have a preview (an icon still has none).
    std::size_t previewCount() {
        std::size_t count = 0;
        for (const ScreenshotPreset& preset : model->stillPresets())
            count += thumbnail(preset) ? 1 : 0;
        return count;
    }
    // What the model does for one preview: a still that cannot be made has none.
    std::optional<Bitmap> thumbnail(const ScreenshotPreset& preset) {
        try {
            return studio.thumbnail(*model->take(), preset, StillComposer::Style::raw,
                                    ReviewModel::stillPreviewSize);
        } catch (...) {
            return std::nullopt;
        }
    }
};

ExportRig& rig() {
    static ExportRig made;
    return made;
}

void Export_Editor(benchmark::State& state) {
    ExportRig& r = rig();
    Steady::duration longest{};
    for (auto _ : state) {
        r.main.longest = {};
        r.model->runExport();
        if (!r.main.queue.runUntil([&] { return !r.model->exporting(); }) || r.model->error())
            state.SkipWithError("the export failed");
        longest = std::max(longest, r.main.longest);
    }
    state.counters["longest_main_ms"] = std::chrono::duration<double, std::milli>(longest).count();
}
BENCHMARK(Export_Editor)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void Export_AgentTool(benchmark::State& state) {
    ExportRig& r = rig();
    for (auto _ : state)
        benchmark::DoNotOptimize(r.studio.exportTake(ExportRig::agentArgs()));
}
BENCHMARK(Export_AgentTool)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void Previews_Editor(benchmark::State& state) {
    ExportRig& r = rig();
    const std::size_t count = r.previewCount();
    for (auto _ : state) {
        // Each round on a newly opened editor, as when a take is opened and its sheet shown.
        state.PauseTiming();
        r.open();
        state.ResumeTiming();
        r.model->loadStillPreviews();
        r.main.queue.runUntil([&] { return r.model->stillPreviews().size() >= count; });
    }
    state.counters["previews"] = static_cast<double>(count);
}
BENCHMARK(Previews_Editor)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void Previews_ThumbnailLoop(benchmark::State& state) {
    ExportRig& r = rig();
    // Every offered still, as the model asks for each.
    const std::vector<ScreenshotPreset> stills = r.model->stillPresets();
    for (auto _ : state)
        for (const ScreenshotPreset& preset : stills)
            benchmark::DoNotOptimize(r.thumbnail(preset));
    state.counters["previews"] = static_cast<double>(stills.size());
}
BENCHMARK(Previews_ThumbnailLoop)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace
}  // namespace clipmoor
