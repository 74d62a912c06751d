// Composing a 1920x1080 window picture into the frame of a grab, beside copying the same bytes
// with memcpy (the anchor: no composition can be cheaper than one copy).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>

#include "X11Desktop/WindowCapture.h"

namespace {

using clipmoor::BGRAFrame;

constexpr int width = 1920;
constexpr int height = 1080;

BGRAFrame pictureWithAlpha(std::uint8_t alpha) {
    BGRAFrame picture = BGRAFrame::black(width, height);
    for (std::size_t i = 0; i < picture.bytes.size(); i += 4) {
        const auto value = static_cast<std::uint8_t>((i / 4) % alpha);
        picture.bytes[i] = picture.bytes[i + 1] = picture.bytes[i + 2] = value;
        picture.bytes[i + 3] = alpha;
    }
    return picture;
}

void BM_MemcpyAnchor1080p(benchmark::State& state) {
    const BGRAFrame picture = pictureWithAlpha(255);
    BGRAFrame canvas = BGRAFrame::black(width, height);
    for (auto _ : state) {
        std::memcpy(canvas.bytes.data(), picture.bytes.data(), picture.bytes.size());
        benchmark::DoNotOptimize(canvas.bytes.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(picture.bytes.size()));
}

void compose(benchmark::State& state, std::uint8_t alpha) {
    const BGRAFrame picture = pictureWithAlpha(alpha);
    BGRAFrame canvas = BGRAFrame::black(width, height);
    for (auto _ : state) {
        canvas.fillBlack(width, height);
        clipmoor::composeOver(canvas, picture, clipmoor::Point{0, 0}, clipmoor::Rect(0, 0, width, height));
        benchmark::DoNotOptimize(canvas.bytes.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(picture.bytes.size()));
}

// What a grab does with a window that fills its frame (the usual case): each row copied as over
// black, with no black painted first.
void BM_CopyOverBlack1080p(benchmark::State& state) {
    const BGRAFrame picture = pictureWithAlpha(255);
    BGRAFrame canvas = BGRAFrame::black(width, height);
    for (auto _ : state) {
        for (int y = 0; y < height; ++y)
            clipmoor::copyOpaqueRow(picture.row(y), canvas.row(y), width);
        benchmark::DoNotOptimize(canvas.bytes.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(picture.bytes.size()));
}

// A window of depth 24 (opaque) among others, over black.
void BM_FillAndComposeOpaque1080p(benchmark::State& state) {
    compose(state, 255);
}
// A translucent window (depth 32) blends every pixel.
void BM_FillAndComposeTranslucent1080p(benchmark::State& state) {
    compose(state, 200);
}

}  // namespace

BENCHMARK(BM_MemcpyAnchor1080p)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CopyOverBlack1080p)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FillAndComposeOpaque1080p)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FillAndComposeTranslucent1080p)->Unit(benchmark::kMillisecond);
