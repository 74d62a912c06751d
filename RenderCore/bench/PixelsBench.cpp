// The image kernels on 1080p frames beside ffmpeg filter graphs doing the same work on the same raw
// BGRA frames from tmpfs, one core each, measured in the same run. The ffmpeg anchors are timed as a
// child process over a batch of frames and reported per frame; "ffmpeg read only" is the same run
// with no filter, the share of each anchor that is not filtering.

#include <benchmark/benchmark.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "DemoCore/process/Shell.h"
#include "RenderCore/Pixels.h"
#include "TestSupport/TemporaryFolder.h"

namespace {

using clipmoor::Bitmap;
using clipmoor::Rect;
using clipmoor::Shell;
using clipmoor::pixels::MutableImageView;

constexpr int width = 1920;
constexpr int height = 1080;
// Frames in the raw file and also the divisor for ffmpeg's time, so both must use this constant. A
// larger batch spreads the process start over more frames.
constexpr int batch = 20;

// Smooth ramps in blue and red with a hard-edged checkerboard in green, so the kernels meet both
// gradual and abrupt changes.
Bitmap frame() {
    Bitmap out(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            std::uint8_t* p = out.row(y) + 4 * x;
            // Multiplying before dividing matters: x / width alone would be 0 in integers. The
            // last column gives 1919 * 255 / 1920 = 254.
            p[0] = static_cast<std::uint8_t>(x * 255 / width);
            // Squares are 9 pixels wide: in the top row x = 8 gives 0, even, so 40, and x = 9
            // gives 1, odd, so 220.
            p[1] = static_cast<std::uint8_t>(((x / 9) + (y / 9)) % 2 ? 220 : 40);
            p[2] = static_cast<std::uint8_t>(y * 255 / height);
            p[3] = 255;
        }
    return out;
}

// Built on the first call and then shared, so callers that modify pixels must work on their own
// copy.
const Bitmap& source() {
    static const Bitmap bitmap = frame();
    return bitmap;
}

// `batch` copies of the frame as raw BGRA in /dev/shm, written once.
const std::string& rawFrames() {
    // Static so the folder object outlives every ffmpeg run, and declared before the path because
    // the path's initialiser uses it.
    static const auto folder =
        std::make_unique<clipmoor::testing::TemporaryFolder>("clipmoor-pixels-bench", "/dev/shm");
    // The stream closes when this lambda returns, so the file is complete before ffmpeg can be
    // given its path.
    static const std::string path = [] {
        const std::string file = (*folder / "frames.bgra").string();
        std::ofstream out(file, std::ios::binary);
        // Raw video has no row padding, so ffmpeg expects 4 × 1920 = 7680 bytes a row; the stride
        // written here must equal that.
        for (int i = 0; i < batch; ++i)
            out.write(reinterpret_cast<const char*>(source().data()), source().stride() * height);
        return file;
    }();
    return path;
}

// Reports wall time through SetIterationTime, so it has to be registered with UseManualTime.
// Process start and reading the input are inside the measured span.
void ffmpegAnchor(benchmark::State& state, const std::string& filter) {
    const std::string ffmpeg = Shell::find("ffmpeg", {"/usr/bin/ffmpeg"}).value_or("/usr/bin/ffmpeg");
    // Fetched ahead of the loop so that writing the file is not timed.
    const std::string input = rawFrames();
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        // Headerless input needs its pixel format and size spelled out, and these options must
        // precede -i to apply to it.
        std::vector<std::string> args = {"-v",
                                         "error",
                                         "-threads",
                                         "1",
                                         "-filter_threads",
                                         "1",
                                         "-f",
                                         "rawvideo",
                                         "-pix_fmt",
                                         "bgra",
                                         "-s",
                                         std::to_string(width) + "x" + std::to_string(height),
                                         "-i",
                                         input};
        // An empty filter leaves out -vf, which gives the read-only run.
        if (!filter.empty())
            args.insert(args.end(), {"-vf", filter});
        // The null output discards the frames, so no file writing enters the time.
        args.insert(args.end(), {"-f", "null", "-"});
        const Shell::Result result = Shell::run(ffmpeg, args);
        if (!result.succeeded()) {
            // SkipWithError does not leave the loop by itself, hence the return.
            state.SkipWithError(result.stderr.c_str());
            return;
        }
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        // A run of 0.6 s over 20 frames is reported as 0.03 s, or 30 ms a frame.
        state.SetIterationTime(took.count() / batch);
    }
}

// The blur works in place, so each pass starts from a fresh copy; otherwise it would blur an
// already blurred image.
void ourBlur(benchmark::State& state, double sigma) {
    Bitmap image = source();
    for (auto _ : state) {
        image = source();  // the copy is part of the work a renderer does too
        clipmoor::pixels::gaussianBlur(MutableImageView::of(image), sigma);
        benchmark::DoNotOptimize(image.data());
    }
}

// Camera zoom 2: the middle quarter of the frame onto the whole frame.
void ourZoom(benchmark::State& state) {
    Bitmap out(width, height);
    for (auto _ : state) {
        // The source rectangle is 960 × 540 at (480, 270), the same region the ffmpeg zoom anchor
        // crops.
        clipmoor::pixels::resample(source().view(),
                                   Rect(width / 4.0, height / 4.0, width / 2.0, height / 2.0),
                                   MutableImageView::of(out), Rect(0, 0, width, height));
        benchmark::DoNotOptimize(out.data());
    }
}

// Content placement, reducing: the frame onto 1280 × 720.
void ourReduce(benchmark::State& state) {
    Bitmap out(1280, 720);
    for (auto _ : state) {
        // Each output pixel covers 1.5 × 1.5 source pixels, which is why the anchor uses area
        // scaling.
        clipmoor::pixels::resample(source().view(), Rect(0, 0, width, height), MutableImageView::of(out),
                                   Rect(0, 0, 1280, 720));
        benchmark::DoNotOptimize(out.data());
    }
}

void ourColour(benchmark::State& state) {
    Bitmap image = source();
    for (auto _ : state) {
        image = source();
        // The same three numbers appear in the eq anchor as brightness, saturation and contrast;
        // change both together.
        clipmoor::pixels::colorControls(MutableImageView::of(image), {-0.18, 1.15, 0.9});
        benchmark::DoNotOptimize(image.data());
    }
}

void ourSharpen(benchmark::State& state) {
    Bitmap image = source();
    for (auto _ : state) {
        image = source();
        // The 0.35 is also the luma amount in the unsharp anchor, whose chroma amount is 0.
        clipmoor::pixels::sharpenLuminance(MutableImageView::of(image), 0.35, 1.2);
        benchmark::DoNotOptimize(image.data());
    }
}

// Each kernel is registered just before its anchors so their figures appear together.
bool registerAll() {
    const auto anchor = [](const char* name, std::string filter) {
        // The filter is captured by value because the benchmark runs after this function has
        // returned.
        benchmark::RegisterBenchmark(name, [filter](benchmark::State& s) { ffmpegAnchor(s, filter); })
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond)
            ->Iterations(3);
    };
    // The body is generic so that both lambdas and plain functions can be passed.
    const auto ours = [](const char* name, auto body) {
        benchmark::RegisterBenchmark(name, body)->Unit(benchmark::kMillisecond)->MinTime(0.5);
    };
    anchor("ffmpeg read only", "");
    // Blurred background (sigma 0.04 × 1080) and card dimming (0.018 × 1080).
    ours("blur sigma 43.2", [](benchmark::State& s) { ourBlur(s, 43.2); });
    anchor("ffmpeg gblur sigma 43.2", "gblur=sigma=43.2:steps=4");
    // Three passes of a 75-pixel box have a combined sigma of sqrt(3 × (75² − 1) / 12), about
    // 37.5, so this is a rough neighbour of 43.2, not an equal.
    anchor("ffmpeg boxblur r 37 x 3", "boxblur=37:3:37:3:37:3");
    ours("blur sigma 19.4", [](benchmark::State& s) { ourBlur(s, 19.4); });
    anchor("ffmpeg gblur sigma 19.4", "gblur=sigma=19.4:steps=4");
    ours("blur sigma 1.2", [](benchmark::State& s) { ourBlur(s, 1.2); });
    anchor("ffmpeg gblur sigma 1.2", "gblur=sigma=1.2");
    ours("zoom 2 (960x540 to 1080p)", ourZoom);
    anchor("ffmpeg crop+scale bilinear zoom 2", "crop=960:540:480:270,scale=1920:1080:flags=bilinear");
    ours("reduce 1080p to 720p", ourReduce);
    anchor("ffmpeg scale area 720p", "scale=1280:720:flags=area");
    ours("colour controls", ourColour);
    anchor("ffmpeg eq", "eq=brightness=-0.18:saturation=1.15:contrast=0.9");
    ours("sharpen luminance", ourSharpen);
    anchor("ffmpeg unsharp luma", "unsharp=5:5:0.35:3:3:0");
    return true;
}

// Initialising this constant runs the registration before main starts, so the benchmarks exist
// when the library looks for them.
const bool registered = registerAll();

}  // namespace
