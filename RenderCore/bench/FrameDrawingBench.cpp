// One 1080p output frame of a Mac take drawn on one thread: a window frame over a gradient, camera zoom
// 2, one blurred redaction box, the pointer and a caption; beside it the same frame undecorated and
// unzoomed, and as the anchor in the same run, copying one 1080p BGRA frame.
#include <benchmark/benchmark.h>

#include <cstring>

#include "RenderCore/FrameRenderer.h"
#include "RenderCore/PangoTextSetter.h"

namespace {

using namespace clipmoor;

// Every ramp stays within a byte, so the casts never wrap: at the far corner x / 8 is 239, y / 5
// is 215 and (x + y) / 12 is 249.
Bitmap recording() {
    Bitmap frame(1920, 1080);
    for (int y = 0; y < frame.height(); ++y)
        for (int x = 0; x < frame.width(); ++x) {
            std::uint8_t* p = frame.row(y) + 4 * x;
            p[0] = static_cast<std::uint8_t>(x / 8);
            p[1] = static_cast<std::uint8_t>(y / 5);
            p[2] = static_cast<std::uint8_t>((x + y) / 12);
            p[3] = 255;
        }
    return frame;
}

// Both variants keep the same pointer and caption, so the two render benchmarks differ only in
// what this flag switches.
RenderPlan macPlan(bool decorated) {
    RenderPlan plan;
    plan.kind = TargetKind::macos;
    plan.output = RenderOutput{1920, 1080, 30, decorated, SafeArea::standard()};
    plan.sourceSize = Size{1920, 1080};
    if (decorated) {
        // The 0.8 matches the rectangle: 1920 × 0.8 = 1536 and 1080 × 0.8 = 864. Change them
        // together.
        plan.layout = RenderLayout{Rect(192, 86, 1536, 864), 12, 0, 0.8};
        plan.background = Background::withId("aurora");
        plan.frame = FrameStyle::window;
        plan.camera.samples = {CameraState{2, 0.45, 0.5}};
        // The box is in fractions of the recording: on 1920 × 1080 it starts at (1152, 216) and is
        // 480 wide and about 86 high.
        plan.redactions = {Redactor::Region{Rect(0.6, 0.2, 0.25, 0.08), std::nullopt, std::nullopt,
                                            RedactRegion::Style::blur}};
    } else {
        plan.layout = RenderLayout::filling(plan.output, plan.sourceSize);
    }
    plan.cursor = {CursorKey{0, Point{0.5, 0.5}, true}};
    plan.cues = {
        CaptionCue{0, 5000, "Open the export panel and pick a preset", 0, false, CaptionLook::standard()}};
    // Built last because it reads the output and cues set above.
    plan.artwork = Artwork::make(PangoTextSetter{}, plan.output, plan.cues, 24.0, {},
                                 CaptionLayout{SafeArea::standard(), 0.045, 0.9}, std::nullopt, {});
    return plan;
}

void BM_AnchorCopyFrame1080p(benchmark::State& state) {
    const Bitmap source = recording();
    Bitmap copy(1920, 1080);
    for (auto _ : state) {
        // Copying stride times height includes any row padding and relies on both bitmaps having
        // the same stride.
        std::memcpy(copy.data(), source.data(), static_cast<std::size_t>(source.stride()) * 1080);
        benchmark::DoNotOptimize(copy.data());
    }
}
BENCHMARK(BM_AnchorCopyFrame1080p)->Unit(benchmark::kMillisecond);

void BM_RenderDecoratedZoomedFrame1080p(benchmark::State& state) {
    // Plan and renderer are built before the loop, so setting the caption's text is not timed.
    const FrameRenderer renderer(macPlan(true));
    const Bitmap source = recording();
    Bitmap out;
    for (auto _ : state) {
        // Time 1000 falls inside the caption's 0 to 5000 span, and it stays fixed so each pass
        // asks for the same frame.
        renderer.render(source.view(), 1000, out);
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_RenderDecoratedZoomedFrame1080p)->Unit(benchmark::kMillisecond);

void BM_RenderPlainFrame1080p(benchmark::State& state) {
    const FrameRenderer renderer(macPlan(false));
    const Bitmap source = recording();
    Bitmap out;
    for (auto _ : state) {
        // Same source and time as the decorated run, which keeps the two figures comparable.
        renderer.render(source.view(), 1000, out);
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_RenderPlainFrame1080p)->Unit(benchmark::kMillisecond);

}  // namespace
