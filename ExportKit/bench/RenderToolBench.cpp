// The render tool's own cost beside what it cannot avoid, measured in the same run: a render of a
// 300-step take over three presets (load the take and render.json, apply, check, plan each preset,
// predict, summarise, save) vs building the same three plans directly from the same inputs. The
// recording's size and result rectangles are cached by the studio after the first call, as in the app.
#include <benchmark/benchmark.h>

#include <chrono>

#include "DemoCore/documents/DocumentCoding.h"
#include "DemoCore/documents/Project.h"
#include "ExportKit/studio/MediaStudio.h"
#include "MediaIOTesting/MediaFixtures.h"
#include "RenderCore/PangoTextSetter.h"
#include "TestSupport/TemporaryFolder.h"

namespace {

using namespace clipmoor;

constexpr int stepCount = 300;
constexpr double durationMs = 600000;
const std::vector<std::string> presetIds{"app_preview_iphone", "x_16x9", "tiktok_9x16"};

struct Bench {
    // In memory: the disk's flush of render.json is not what is measured.
    testing::TemporaryFolder folder{"clipmoor-render-bench", "/dev/shm"};
    SystemClock clock;
    BlockingPool pool{2};
    MusicLibrary music{folder / "music", ""};
    AudioSourceCache audioSources;
    std::shared_ptr<const TextSetter> text = std::make_shared<PangoTextSetter>();
    MediaStudio studio{MediaStudio::Dependencies{.libraryRoot = folder / "Library",
                                                 .music = music,
                                                 .audioSources = audioSources,
                                                 .home = folder.path(),
                                                 .pool = pool,
                                                 .clock = clock,
                                                 .scan = {},
                                                 .frames = {},
                                                 .text = text}};
    TakeLog log;

    Bench() {
        FlowTarget target;
        target.device = "iPhone 15";
        log = TakeLog("take-bench", "Bench", "Bench", "2026-01-01T10:00:00Z", "raw.mov", 0, target);
        log.durationMs = durationMs;
        log.display = TakeDisplay{.scale = 1, .size = Size{390, 844}, .inferred = std::nullopt};
        for (int i = 0; i < stepCount; ++i) {
            TakeStep step;
            step.index = i;
            step.caption = "Step " + std::to_string(i + 1);
            step.tMs = 1000 + i * (durationMs - 2000) / stepCount;
            step.ok = true;
            step.screenChanged = i % 3 == 0;
            log.steps.push_back(step);
            TakeEvent event;
            event.tMs = step.tMs;
            event.point = Point{195, 300.0 + (i % 5) * 80};
            event.step = i;
            log.events.push_back(event);
        }
        ProjectLibrary(folder / "Library").openProject("bench", target, std::chrono::system_clock::now());
        const auto directory = folder / "Library" / "bench" / "takes" / "take-bench";
        std::filesystem::create_directories(directory);
        DocumentCoding::writeJSON(log, directory / "events.json");
        testing::ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=390x844:rate=5:duration=600", "-c:v", "libx264",
                         "-preset", "ultrafast", "-pix_fmt", "yuv420p", (directory / "raw.mp4").string()},
                        std::chrono::minutes(10));
        std::filesystem::rename(directory / "raw.mp4", directory / "raw.mov");
        // The first render samples the recording; every later one uses the cached facts.
        render();
    }

    JSONValue render() {
        JSONValue::Array presets;
        for (const auto& id : presetIds)
            presets.emplace_back(id);
        return studio.handle("render", JSONValue::object({{"take_id", "take-bench"},
                                                          {"presets", JSONValue(std::move(presets))}}));
    }
};

Bench& bench() {
    static Bench made;
    return made;
}

void BM_RenderToolThreePresets(benchmark::State& state) {
    Bench& b = bench();
    for (auto _ : state)
        benchmark::DoNotOptimize(b.render());
}
BENCHMARK(BM_RenderToolThreePresets)->Unit(benchmark::kMillisecond)->MinTime(3);

// The anchor: the same three plans, built straight from the same document and cached inputs.
void BM_ThreePlansDirectly(benchmark::State& state) {
    Bench& b = bench();
    const LoadedTake take = b.studio.loadTake(std::string("take-bench"));
    const RenderDocument document = b.studio.documents().load(take);
    const Size size = b.studio.sourceSize(take);
    const ResultRects rects = b.studio.resultRects(take);
    std::vector<ExportPreset> presets;
    for (const auto& id : presetIds)
        presets.push_back(ExportPreset::named(id));
    for (auto _ : state) {
        for (const ExportPreset& preset : presets) {
            const PresetOutput out = preset.output(size.width, size.height);
            const SecondsRange window =
                MediaStudio::lengthWindow(preset, presets, document.cut, document.lengthS);
            benchmark::DoNotOptimize(RenderPlan::make(b.log, document,
                                                      RenderOutput{.width = out.width,
                                                                   .height = out.height,
                                                                   .fps = out.fps,
                                                                   .decorated = out.decorated,
                                                                   .safeArea = out.safeArea},
                                                      LengthRange{window.lower, window.upper}, size, rects,
                                                      {}, *b.text));
        }
    }
}
BENCHMARK(BM_ThreePlansDirectly)->Unit(benchmark::kMillisecond)->MinTime(3);

}  // namespace
