// end_take's movie re-check beside the ffmpeg command line doing the same frame work, measured in
// the same run (wall-clock time; the anchor runs through Shell). The movie is made once per build
// tree, at first use: 60 s of 1179 × 2556 H.264 at 30 fps, the size of an iPhone recording.
//   recheck: 30 candidate steps (60 exact frames within 256 × 256) through TakeMovie
//   anchor:  60 runs of ffmpeg -ss t -i raw.mov -frames:v 1 -vf scale=256:-2
#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <vector>

#include "FlowEngine/TakeMovie.h"
#include "MediaIOTesting/MediaFixtures.h"
#include "TestSupport/TemporaryFolder.h"

namespace {

constexpr int candidates = 30;

// Anchors and inputs run through the media fixtures' ffmpeg runner, with time for minutes of 1080p.
void runFFmpeg(const std::vector<std::string>& arguments) {
    clipmoor::testing::ffmpeg(arguments, std::chrono::minutes(20));
}

const clipmoor::testing::TemporaryFolder& folder() {
    static clipmoor::testing::TemporaryFolder made("clipmoor-take-bench");
    return made;
}

const std::filesystem::path& movie() {
    static const std::filesystem::path made =
        clipmoor::testing::madeOnce("raw.mov",
                                    {"-f", "lavfi", "-i", "testsrc2=s=1179x2556:r=30:d=60", "-c:v", "libx264",
                                     "-preset", "ultrafast", "-pix_fmt", "yuv420p"},
                                    std::chrono::minutes(20));
    return made;
}

// Ok steps that left the accessibility screen alone, one every 2 s.
std::vector<clipmoor::TakeStep> steps() {
    std::vector<clipmoor::TakeStep> made;
    for (int i = 0; i < candidates; ++i) {
        clipmoor::TakeStep step;
        step.index = i;
        step.tMs = 1000.0 + 2000.0 * i;
        step.ok = true;
        made.push_back(step);
    }
    return made;
}

void Recheck30Steps_Ours(benchmark::State& state) {
    const auto& file = movie();
    const std::vector<clipmoor::TakeStep> taken = steps();
    for (auto _ : state)
        benchmark::DoNotOptimize(clipmoor::TakeMovie::visiblyChangedSteps(file, taken, 60000).size());
}

void Recheck30Steps_FFmpegAnchor(benchmark::State& state) {
    const auto& file = movie();
    const std::vector<clipmoor::TakeStep> taken = steps();
    for (auto _ : state) {
        for (std::size_t i = 0; i < taken.size(); ++i) {
            const double next = i + 1 < taken.size() ? taken[i + 1].tMs : 60000.0;
            for (double t : {taken[i].tMs - 50, std::min(next, taken[i].tMs + 2500) - 50}) {
                runFFmpeg({"-ss", std::to_string(t / 1000.0), "-i", file.string(), "-frames:v", "1", "-vf",
                           "scale=256:-2", (folder() / "frame.png").string()});
            }
        }
    }
}

}  // namespace

BENCHMARK(Recheck30Steps_Ours)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(Recheck30Steps_FFmpegAnchor)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
