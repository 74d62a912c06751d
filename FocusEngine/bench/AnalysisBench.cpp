// Sampling beside the ffmpeg command doing the same work, measured in the same run (wall-clock
// time; the anchor runs through Shell), and the detectors over the sampled frames.
//   sample:  a 60-s 1080p 60-fps H.264 movie at 120 columns and 10 fps vs
//            ffmpeg -i in.mov -vf fps=10,scale=120:-2:flags=area,format=gray -f null -
//   detect:  activity and keyboard detection over those frames (compare with sample)
#include <benchmark/benchmark.h>

#include "FocusEngine/ActivityDetector.h"
#include "FocusEngine/FrameSampler.h"
#include "FocusEngine/KeyboardDetector.h"
#include "MediaIOTesting/MediaFixtures.h"

namespace {

using namespace clipmoor;

// Anchors and inputs run through the media fixtures' ffmpeg runner, with time for minutes of 1080p.
void runFFmpeg(const std::vector<std::string>& arguments) {
    clipmoor::testing::ffmpeg(arguments, std::chrono::minutes(20));
}

const std::filesystem::path& minuteMovie() {
    static const auto path = testing::madeOnce("minute.mov",
                                               {"-f", "lavfi", "-i", "testsrc2=s=1920x1080:r=60:d=60", "-c:v",
                                                "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p"},
                                               std::chrono::minutes(20));
    return path;
}

BlockingPool& pool() {
    static BlockingPool made(1);
    return made;
}

const std::vector<LumaFrame>& sampled() {
    static const auto frames =
        FrameSampler::sample(pool(), minuteMovie(), FocusEngine::columns, FocusEngine::fps);
    return frames;
}

void BM_SampleAnchorFFmpeg(benchmark::State& state) {
    const auto& movie = minuteMovie();
    for (auto _ : state)
        runFFmpeg(
            {"-i", movie.string(), "-vf", "fps=10,scale=120:-2:flags=area,format=gray", "-f", "null", "-"});
}
BENCHMARK(BM_SampleAnchorFFmpeg)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_Sample(benchmark::State& state) {
    const auto& movie = minuteMovie();
    std::size_t frames = 0;
    for (auto _ : state) {
        const auto sampledFrames =
            FrameSampler::sample(pool(), movie, FocusEngine::columns, FocusEngine::fps);
        frames = sampledFrames.size();
        benchmark::DoNotOptimize(sampledFrames.data());
    }
    state.counters["frames"] = static_cast<double>(frames);
}
BENCHMARK(BM_Sample)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_DetectActivityAndKeyboard(benchmark::State& state) {
    const auto& frames = sampled();
    for (auto _ : state) {
        const auto keyboard = KeyboardDetector::intervals(frames, 60000);
        const auto activities =
            ActivityDetector::activities(frames, ActivityDetector::Band{0.56, 1.0}, keyboard);
        benchmark::DoNotOptimize(activities.data());
    }
}
BENCHMARK(BM_DetectActivityAndKeyboard)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
