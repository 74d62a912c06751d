/*
 * Times two steps of frame comparison: reducing a full frame to a thumbnail, and finding the
 * changed fraction between two thumbnails. Both build their input before the timed loop, so only
 * the FrameDiff call is measured. The first also reports byte throughput, which makes its frame
 * sizes comparable.
 */
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "DemoCore/geometry/FrameDiff.h"

namespace FrameDiff = clipmoor::FrameDiff;

namespace {

// A screen-sized BGRA frame with a gradient, so that the work is not one repeated value.
std::vector<std::uint8_t> frame(std::size_t width, std::size_t height) {
    std::vector<std::uint8_t> bytes(width * height * 4);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // The cast keeps the low byte: i = 100 gives 3100 / 7 = 442, stored as 186.
        bytes[i] = static_cast<std::uint8_t>(i * 31 / 7);
    }
    return bytes;
}

void thumbnailOfFrame(benchmark::State& state) {
    const auto width = static_cast<std::size_t>(state.range(0));
    const auto height = static_cast<std::size_t>(state.range(1));
    const auto bytes = frame(width, height);
    // Rows are packed without padding, so a width of 1170 gives 4680 bytes a row.
    const clipmoor::PixelView image{width, height, width * 4, clipmoor::PixelFormat::bgra8Premultiplied,
                                    bytes};
    for (auto _ : state) {
        benchmark::DoNotOptimize(FrameDiff::thumbnail(image));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(thumbnailOfFrame)->Args({1170, 2532})->Args({1920, 1080})->Args({3840, 2160});

void changedFractionOfThumbnails(benchmark::State& state) {
    const std::vector<std::uint8_t> a(FrameDiff::side * FrameDiff::side, 90);
    const std::vector<std::uint8_t> b(FrameDiff::side * FrameDiff::side, 120);
    for (auto _ : state) {
        benchmark::DoNotOptimize(FrameDiff::changedFraction(std::span(a), std::span(b)));
    }
}
BENCHMARK(changedFractionOfThumbnails);

}  // namespace
