// The camera is asked for its state on every rendered frame, so a lookup must cost about as much as
// reading the samples; building a track must stay linear in its length. Anchors run beside the figures.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "CameraPath/CameraTrack.h"
#include "CameraPath/ZoomPlanner.h"

namespace {

using namespace clipmoor;

const CameraFrame frame(Size{1080, 1920}, Rect(90, 160, 900, 1600), Rect(60, 130, 960, 1660), 2.5, false,
                        230);

// Taps every 1.5 s on random buttons, with a screen change now and then.
std::vector<FocusEvent> events(std::size_t count) {
    std::mt19937_64 engine(42);
    std::uniform_real_distribution<double> unit(0, 1);
    std::vector<FocusEvent> out;
    for (std::size_t i = 0; i < count; ++i) {
        FocusEvent e;
        e.tMs = 1000 + 1500.0 * static_cast<double>(i);
        e.point = Point{unit(engine), unit(engine)};
        e.rect = Rect(e.point.x - 0.05, e.point.y - 0.02, 0.1, 0.04 + 0.3 * unit(engine));
        e.step = static_cast<std::int64_t>(i);
        e.changesScreen = unit(engine) < 0.2;
        out.push_back(e);
    }
    return out;
}

// Zoom blocks for a video of the given length, as the planner makes them.
std::vector<ZoomBlock> blocks(double durationMs) {
    const auto count = static_cast<std::size_t>(durationMs / 1500);
    return ZoomPlanner::plan(events(count), ZoomPreset::standard, frame, {}, durationMs);
}

void BM_BuildTrack(benchmark::State& state) {
    const double duration = static_cast<double>(state.range(0)) * 60000;
    const auto zooms = blocks(duration);
    for (auto _ : state)
        benchmark::DoNotOptimize(CameraTrack(zooms, ZoomPreset::standard, frame, duration));
    state.counters["blocks"] = static_cast<double>(zooms.size());
}
BENCHMARK(BM_BuildTrack)->Arg(1)->Arg(10)->Unit(benchmark::kMicrosecond);

const CameraTrack& tenMinutes() {
    static const CameraTrack track(blocks(600000), ZoomPreset::standard, frame, 600000);
    return track;
}

constexpr int framesOfTenMinutes = 36000;
constexpr double frameMs = 1000.0 / 60;

// Every frame of a 10-minute 60 fps output.
void BM_StateAtEveryFrame(benchmark::State& state) {
    const CameraTrack& track = tenMinutes();
    for (auto _ : state) {
        for (int frameIndex = 0; frameIndex < framesOfTenMinutes; ++frameIndex) {
            benchmark::DoNotOptimize(track.state(frameIndex * frameMs));
        }
    }
}
BENCHMARK(BM_StateAtEveryFrame)->Unit(benchmark::kMicrosecond);

// Anchor: the same frames read straight from the samples array, the sample at or before each frame's
// time loaded as it is (no bounds, no blend).
void BM_ReadSamplesDirectly(benchmark::State& state) {
    const CameraTrack& track = tenMinutes();
    for (auto _ : state) {
        for (int frameIndex = 0; frameIndex < framesOfTenMinutes; ++frameIndex) {
            const auto i =
                static_cast<std::size_t>(frameIndex * frameMs / 1000 * CameraPath::samplesPerSecond);
            CameraState sample = track.samples[i];
            benchmark::DoNotOptimize(sample);
        }
    }
}
BENCHMARK(BM_ReadSamplesDirectly)->Unit(benchmark::kMicrosecond);

void BM_Plan1000Events(benchmark::State& state) {
    const auto input = events(1000);
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            ZoomPlanner::plan(input, ZoomPreset::standard, frame, {5000, 90000, 400000}, 1502000));
    }
}
BENCHMARK(BM_Plan1000Events)->Unit(benchmark::kMicrosecond);

}  // namespace
