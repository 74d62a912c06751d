// A 24-frame storyboard of a 60-s take (1920×1080, 30 fps): the times, the composition's frames at the
// cell size, the tiles and the drawn sheet, beside ffmpeg grabbing the same 24 times (`-ss` per input,
// each read only for the 0.1 s it needs), scaling them to the cell and tiling them 4×6, in the same
// run. The cut is plain (the finished frame is the recording's frame scaled to the output), as
// ffmpeg's. Times are per sheet, wall clock.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "ExportKit/stills/ImageWriter.h"
#include "ExportKit/stills/Storyboard.h"
#include "ExportKitTesting/PlainCutPainter.h"
#include "MediaIOTesting/MediaFixtures.h"
#include "RenderCore/RenderComposition.h"

namespace {

using namespace clipmoor;

constexpr int width = 1920, height = 1080, fps = 30;
constexpr double durationMs = 60000;

const std::string& take() {
    static const std::string file =
        testing::madeOnce("take.mp4",
                          {"-f", "lavfi", "-i", "testsrc2=size=1920x1080:rate=30:duration=60", "-c:v",
                           "libx264", "-preset", "ultrafast", "-g", "60", "-pix_fmt", "yuv420p"},
                          std::chrono::minutes(10))
            .string();
    return file;
}

RenderPlan plainPlan() {
    RenderPlan plan;
    plan.kind = TargetKind::macos;
    plan.output.width = width;
    plan.output.height = height;
    plan.output.fps = fps;
    plan.sourceSize = Size{width, height};
    plan.timeline.zones = {{0, durationMs, 1, RateZone::Reason::action}};
    plan.timeline.segments = EditTimeline::segmentsFor(plan.timeline.zones);
    return plan;
}

// The sheet as the storyboard tool gives it: the drawn sheet, then its lossless PNG and the agent's
// JPEG (quality 0.8), both encoded in memory. Argument 0: sheet only; 1: with the two encodings.
void BM_Storyboard24Frames(benchmark::State& state) {
    const bool encoded = state.range(0) != 0;
    const RenderPlan plan = plainPlan();
    const TakeLog log;
    const auto painter = std::make_shared<testing::PlainCutPainter>(width, height);
    const double aspect = static_cast<double>(width) / height;
    for (auto _ : state) {
        const RenderComposition composition = RenderComposition::make(plan, take(), false, painter);
        const std::vector<double> times = Storyboard::times(fps, 24, std::nullopt, plan.durationMs());
        const Storyboard::Grid grid(static_cast<int>(times.size()), Storyboard::width, aspect);
        const int maxSide = static_cast<int>(std::max(grid.tile.width, grid.tile.height));
        const std::vector<Bitmap> frames = composition.images(times, maxSide);
        std::vector<Storyboard::Tile> tiles;
        for (const double t : times)
            tiles.emplace_back(plan, log, t);
        Bitmap sheet = Storyboard::draw(frames, tiles, "Take · 24 frames", aspect);
        benchmark::DoNotOptimize(sheet.data());
        if (encoded) {
            std::string png = ImageWriter::encodedBytes(sheet.view(), ImageFormat::png, std::nullopt);
            std::string jpeg = ImageWriter::encodedBytes(sheet.view(), ImageFormat::jpeg, 0.8);
            benchmark::DoNotOptimize(png.data());
            benchmark::DoNotOptimize(jpeg.data());
        }
    }
}

void BM_AnchorFfmpegSeekScaleTile(benchmark::State& state) {
    const std::vector<double> times = Storyboard::times(fps, 24, std::nullopt, durationMs);
    const Storyboard::Grid grid(24, Storyboard::width, static_cast<double>(width) / height);
    std::vector<std::string> arguments;
    std::string graph;
    for (std::size_t i = 0; i < times.size(); ++i) {
        arguments.insert(arguments.end(),
                         {"-ss", std::to_string(times[i] / 1000), "-t", "0.1", "-i", take()});
        graph += "[" + std::to_string(i) + ":v]trim=end_frame=1[f" + std::to_string(i) + "];";
    }
    for (std::size_t i = 0; i < times.size(); ++i)
        graph += "[f" + std::to_string(i) + "]";
    graph += "concat=n=24,scale=" + std::to_string(static_cast<int>(grid.tile.width)) + ":" +
             std::to_string(static_cast<int>(grid.tile.height)) + ",tile=4x6";
    arguments.insert(arguments.end(), {"-filter_complex", graph, "-frames:v", "1", "-f", "null", "-"});
    for (auto _ : state)
        testing::ffmpeg(arguments);
}

BENCHMARK(BM_AnchorFfmpegSeekScaleTile)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Storyboard24Frames)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
