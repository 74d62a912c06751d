// Captions are set once per plan, but a plan of a long take sets hundreds of them and the keyboard pass
// measures each top caption twice more, so setting a caption must stay far below a millisecond. The
// anchor beside the figures decodes one caption cue from JSON in the same run.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "RenderCore/Artwork.h"
#include "RenderCore/KeyboardCaptions.h"
#include "RenderCore/PangoTextSetter.h"

namespace {

using namespace clipmoor;

const std::string caption = "Tap the plus button to add your first habit";

void BM_AnchorDecodeCue(benchmark::State& state) {
    CaptionCue cue{1000, 3000, caption, 4, true, CaptionLook::standard()};
    const std::string text = json::encodeText(cue);
    for (auto _ : state)
        benchmark::DoNotOptimize(json::decodeText<CaptionCue>(text));
}
BENCHMARK(BM_AnchorDecodeCue)->Unit(benchmark::kMicrosecond);

void BM_MeasureCaption(benchmark::State& state) {
    const PangoTextSetter setter;
    const TextStyle style{FontFamily::system, CaptionWeight::bold, 49, TextAlignment::center, 0};
    for (auto _ : state)
        benchmark::DoNotOptimize(setter.measure(caption, style, 800));
}
BENCHMARK(BM_MeasureCaption)->Unit(benchmark::kMicrosecond);

// The sprites of 300 captions and two cards on a 1080 × 1920 output.
void BM_ArtworkOf300Captions(benchmark::State& state) {
    const PangoTextSetter setter;
    std::vector<CaptionCue> cues;
    for (int i = 0; i < 300; ++i)
        cues.push_back(CaptionCue{1000.0 * i, 1000.0 * i + 900, caption + " " + std::to_string(i), i,
                                  i % 3 == 0, CaptionLook::standard()});
    const RenderOutput output{1080, 1920, 30, true, SafeArea::standard()};
    const std::vector<TextCard> cards{TextCard{"Habits", std::string("Build streaks"), std::nullopt},
                                      TextCard{"Get it today", std::nullopt, std::nullopt}};
    for (auto _ : state) {
        benchmark::DoNotOptimize(Artwork::make(setter, output, cues, std::nullopt, {},
                                               CaptionLayout{SafeArea::standard(), 0.045, 0.9}, std::nullopt,
                                               cards));
    }
}
BENCHMARK(BM_ArtworkOf300Captions)->Unit(benchmark::kMillisecond);

// The keyboard pass over N top captions of an iOS take with a tap per step (linear in N).
void BM_KeyboardPass(benchmark::State& state) {
    const auto count = static_cast<int>(state.range(0));
    TakeLog log;
    log.target.kind = TargetKind::ios;
    std::vector<CaptionCue> cues;
    for (int i = 0; i < count; ++i) {
        TakeEvent tap;
        tap.tMs = 1500.0 * i;
        tap.kind = TakeEvent::Kind::tap;
        tap.rect = Rect(40, 600 + (i % 7) * 100, 300, 44);
        tap.step = i;
        log.events.push_back(tap);
        cues.push_back(CaptionCue{1500.0 * i, 1500.0 * i + 1400, caption, i, true, CaptionLook::standard()});
    }
    const PangoTextSetter setter;
    const RenderLayout layout{Rect(0, 0, 1080, 1920), 0, 0, 1};
    const RenderOutput output{1080, 1920, 30, false, SafeArea::standard()};
    const CameraTrack camera;
    const KeyboardCaptions pass{log,    layout,
                                output, RenderNormalizer{3, Size{1179, 2556}},
                                camera, CaptionLayout{SafeArea::standard(), 0.045, 0.9},
                                setter};
    for (auto _ : state)
        benchmark::DoNotOptimize(pass.place(cues));
}
BENCHMARK(BM_KeyboardPass)->Arg(300)->Arg(3000)->Unit(benchmark::kMillisecond);

}  // namespace
