// Composing 1080p output frames of a Mac take (a window frame over a gradient, camera zoom 2, one
// blurred redaction box, the pointer and a caption) with the compositor's worker pool, on all cores and
// on one, beside an ffmpeg filter graph doing that work (scale, crop, boxblur on the box, overlays of
// background, pointer and caption, drawtext, "-f null -") on the same raw BGRA frames from /dev/shm,
// in the same run. Every figure is time per output frame.
#include <benchmark/benchmark.h>

#include <chrono>
#include <fstream>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "DemoCore/process/Shell.h"
#include "RenderCore/Compositor.h"
#include "RenderCore/PangoTextSetter.h"
#include "TestSupport/TemporaryFolder.h"

namespace {

using namespace clipmoor;

constexpr int width = 1920;
constexpr int height = 1080;
constexpr int batch = 20;

// Frame i of a window's recording: soft colour ramps shifted a little every frame.
Bitmap recording(int i) {
    Bitmap frame(width, height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            std::uint8_t* p = frame.row(y) + 4 * x;
            p[0] = static_cast<std::uint8_t>((x + 3 * i) / 8);
            p[1] = static_cast<std::uint8_t>(y / 5);
            p[2] = static_cast<std::uint8_t>((x + y + 7 * i) / 12);
            p[3] = 255;
        }
    }
    return frame;
}

const std::vector<std::shared_ptr<const Bitmap>>& frames() {
    static const auto all = [] {
        std::vector<std::shared_ptr<const Bitmap>> list;
        for (int i = 0; i < batch; ++i)
            list.push_back(std::make_shared<const Bitmap>(recording(i)));
        return list;
    }();
    return all;
}

// The same frames as raw BGRA in /dev/shm, written once.
const std::string& rawFrames() {
    static const auto folder =
        std::make_unique<testing::TemporaryFolder>("clipmoor-compose-bench", "/dev/shm");
    static const std::string path = [] {
        const std::string file = (folder->path() / "frames.bgra").string();
        std::ofstream out(file, std::ios::binary);
        for (const auto& frame : frames())
            out.write(reinterpret_cast<const char*>(frame->data()), frame->stride() * height);
        return file;
    }();
    return path;
}

const char* const caption = "Open the export panel and pick a preset";

RenderPlan macPlan() {
    RenderPlan plan;
    plan.kind = TargetKind::macos;
    plan.output = RenderOutput{width, height, 30, true, SafeArea::standard()};
    plan.sourceSize = Size{width, height};
    plan.layout = RenderLayout{Rect(192, 86, 1536, 864), 12, 0, 0.8};
    plan.background = Background::withId("aurora");
    plan.frame = FrameStyle::window;
    plan.camera.samples = {CameraState{2, 0.5, 0.5}};
    plan.redactions = {
        Redactor::Region{Rect(0.6, 0.2, 0.25, 0.08), std::nullopt, std::nullopt, RedactRegion::Style::blur}};
    plan.cursor = {CursorKey{0, Point{0.5, 0.5}, true}};
    plan.cues = {CaptionCue{0, 5000, caption, 0, false, CaptionLook::standard()}};
    plan.artwork = Artwork::make(PangoTextSetter{}, plan.output, plan.cues, 24.0, {},
                                 CaptionLayout{SafeArea::standard(), 0.045, 0.9}, std::nullopt, {});
    return plan;
}

void ours(benchmark::State& state, int threads) {
    const auto plan = macPlan();
    Compositor compositor(std::make_shared<RendererPainter>(plan), width, height, plan.sourceSize, threads);
    std::vector<Bitmap> spare(batch);
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        std::vector<std::future<Bitmap>> drawn;
        for (int i = 0; i < batch; ++i)
            drawn.push_back(compositor.start({frames()[i], 1000 + i * 1000.0 / 30, std::move(spare[i])}));
        for (int i = 0; i < batch; ++i)
            spare[i] = drawn[i].get();
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        state.SetIterationTime(took.count() / batch);
    }
    state.counters["threads"] = compositor.threads();
}

void ffmpegGraph(benchmark::State& state, bool oneThread) {
    const std::string ffmpeg = Shell::find("ffmpeg", {"/usr/bin/ffmpeg"}).value_or("/usr/bin/ffmpeg");
    const std::string font = "/usr/share/fonts/opentype/inter/Inter-SemiBold.otf";
    // The box is the redaction's rectangle on the recording; the content is scaled by 0.8 into the
    // window at (192, 86); the camera window of zoom 2 at the centre fills the canvas.
    const std::string graph =
        "[0:v]split=2[a][b];[b]crop=480:86:1152:216,boxblur=20:2[box];[a][box]overlay=1152:216[hidden];"
        "[hidden]scale=1536:864:flags=bilinear[content];"
        "gradients=s=1920x1080:r=30:d=10:c0=0x3b2a8f:c1=0xd9708c:n=2[bg];"
        "[bg][content]overlay=192:86:shortest=1[window];"
        "color=c=white:s=24x36:r=30[pointer];[window][pointer]overlay=960:540:shortest=1[withPointer];"
        "[withPointer]crop=960:540:480:270,scale=1920:1080:flags=bilinear,"
        "drawtext=fontfile=" +
        font + ":text='" + caption +
        "':fontsize=44:fontcolor=white:box=1:boxcolor=black@0.6:boxborderw=18:x=(w-tw)/2:y=h-140[out]";
    const std::string input = rawFrames();
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        std::vector<std::string> args = {"-v", "error"};
        if (oneThread)
            args.insert(args.end(), {"-filter_complex_threads", "1", "-threads", "1"});
        args.insert(args.end(), {"-f", "rawvideo", "-pix_fmt", "bgra", "-s", "1920x1080", "-r", "30", "-i",
                                 input, "-filter_complex", graph, "-map", "[out]", "-f", "null", "-"});
        const Shell::Result result = Shell::run(ffmpeg, args);
        if (!result.succeeded()) {
            state.SkipWithError(result.stderr.c_str());
            return;
        }
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        state.SetIterationTime(took.count() / batch);
    }
}

const bool registered = [] {
    benchmark::RegisterBenchmark("compose 1080p Mac frame, all cores",
                                 [](benchmark::State& s) { ours(s, 0); })
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("compose 1080p Mac frame, one core", [](benchmark::State& s) { ours(s, 1); })
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("ffmpeg graph, one thread",
                                 [](benchmark::State& s) { ffmpegGraph(s, true); })
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("ffmpeg graph, its own threads",
                                 [](benchmark::State& s) { ffmpegGraph(s, false); })
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
    return true;
}();

}  // namespace
