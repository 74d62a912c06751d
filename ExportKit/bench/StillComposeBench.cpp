// Composing one still for every preset (its main size) from a phone-sized frame: raw, marketing on a
// gradient and marketing on the blurred frame, each with a headline. The anchor, measured in the same
// run, is the least any still costs: the frame resized to each preset's size.
#include <benchmark/benchmark.h>

#include "ExportKit/stills/ScreenshotPreset.h"
#include "ExportKit/stills/StillComposition.h"
#include "RenderCore/Pixels.h"

namespace {

using namespace clipmoor;

// The pixels are built on the first call and kept for the process, so the composing runs and the
// anchor all read the same image. The returned reference stays valid throughout.
const Bitmap& frame() {
    static const Bitmap made = [] {
        Bitmap bitmap(1179, 2556);
        for (int y = 0; y < bitmap.height(); ++y) {
            std::uint8_t* row = bitmap.row(y);
            for (int x = 0; x < bitmap.width(); ++x) {
                // Each channel keeps only the low 8 bits, so the ramps wrap instead of clamping:
                // at x = 100, y = 0 this is 700, stored as 188.
                row[4 * x] = static_cast<std::uint8_t>(x * 7 + y);
                row[4 * x + 1] = static_cast<std::uint8_t>(y / 3);
                // Reaches 255 at x = 1075 and wraps from x = 1080; the last column, x = 1178,
                // gives 275, stored as 19.
                row[4 * x + 2] = static_cast<std::uint8_t>(x / 5 + 40);
                row[4 * x + 3] = 255;
            }
        }
        return bitmap;
    }();
    return made;
}

// The tall frame is squeezed into a square, 512 pixels a side, once; later calls reuse it.
const Bitmap& icon() {
    static const Bitmap made = pixels::resized(frame().view(), 512, 512);
    return made;
}

// One iteration composes the whole preset list, so the reported time is per pass, not per still.
// The options are built before the loop and stay untimed.
void composeAll(benchmark::State& state, StillComposer::Style style, Background background) {
    const StillComposer::Options options{
        style, std::move(background), std::string("Plan every trip together"), StillComposer::Device::phone};
    for (auto _ : state) {
        for (const ScreenshotPreset& preset : ScreenshotPreset::all()) {
            Bitmap still =
                StillComposer::compose(frame().view(), icon().view(), preset, static_cast<int>(preset.width),
                                       static_cast<int>(preset.height), options);
            benchmark::DoNotOptimize(still.data());
        }
    }
    // A plain count, not a rate: divide the time by it for the mean cost of a still.
    state.counters["presets"] = static_cast<double>(ScreenshotPreset::all().size());
}

void BM_ComposeAllPresetsRaw(benchmark::State& state) {
    composeAll(state, StillComposer::Style::raw, Background::all()[0]);
}
void BM_ComposeAllPresetsMarketingGradient(benchmark::State& state) {
    composeAll(state, StillComposer::Style::marketing, Background::all()[0]);
}
void BM_ComposeAllPresetsMarketingBlurred(benchmark::State& state) {
    composeAll(state, StillComposer::Style::marketing,
               Background{"blurred", "Blurred", Background::Blurred{}});
}

void BM_AnchorResizeFrameToAllPresets(benchmark::State& state) {
    for (auto _ : state) {
        for (const ScreenshotPreset& preset : ScreenshotPreset::all()) {
            // Same source, sizes and preset order as composeAll, so the two times compare
            // directly.
            Bitmap still = pixels::resized(frame().view(), static_cast<int>(preset.width),
                                           static_cast<int>(preset.height));
            benchmark::DoNotOptimize(still.data());
        }
    }
}

BENCHMARK(BM_AnchorResizeFrameToAllPresets)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ComposeAllPresetsRaw)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ComposeAllPresetsMarketingGradient)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ComposeAllPresetsMarketingBlurred)->Unit(benchmark::kMillisecond);

}  // namespace
