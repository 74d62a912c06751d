// Whole frames against reviewed goldens: each background and frame style, the camera zoom, card dimming,
// caption fades, touch marks over time, the pressed pointer, the sprites, and a full-size device frame.

#include <gtest/gtest.h>

#include "FrameTestSupport.h"
#include "RenderCore/Artwork.h"
#include "RenderCore/FrameRenderer.h"
#include "RenderCore/PangoTextSetter.h"

namespace clipmoor {
namespace {

using namespace clipmoor::testing;

const Size landscapeSource{480, 270};
const Rect landscapeContent(40, 22, 240, 135);
const Size portraitSource{280, 496};
const Rect portraitContent(30, 50, 140, 248);

Bitmap drawGolden(const RenderPlan& plan, const Bitmap& source, double tMs) {
    Bitmap out;
    FrameRenderer(plan).render(source.view(), tMs, out);
    return out;
}

RenderPlan windowOver(const std::string& background) {
    return decoratedPlan(320, 180, landscapeSource, landscapeContent, 10, 0, Background::withId(background),
                         FrameStyle::window);
}

RenderPlan devicePlan(FrameStyle style) {
    return decoratedPlan(200, 360, portraitSource, portraitContent, 16, 8, Background::withId("sunset"),
                         style);
}

TEST(FrameGolden, EachBackground) {
    const Bitmap source = recordingFrame(480, 270);
    for (const char* id : {"aurora", "midnight", "graphite", "blur"}) {
        SCOPED_TRACE(id);
        expectGolden(std::string("background_") + id, drawGolden(windowOver(id), source, 0));
    }
}

TEST(FrameGolden, EachFrameStyle) {
    const Bitmap source = recordingFrame(280, 496);
    const std::pair<const char*, FrameStyle> styles[] = {{"device", FrameStyle::device},
                                                         {"device_light", FrameStyle::deviceLight},
                                                         {"none", FrameStyle::none}};
    for (const auto& [name, style] : styles) {
        SCOPED_TRACE(name);
        expectGolden(std::string("frame_") + name, drawGolden(devicePlan(style), source, 0));
    }
    // Without decoration the recording fills the output on black with square corners.
    RenderPlan plain = fillingPlan(320, 180, Size{400, 300});
    plain.layout.cornerRadius = 30;
    expectGolden("frame_plain", drawGolden(plain, recordingFrame(400, 300), 0));
}

TEST(FrameGolden, CameraZoomTakesTheFrameAlong) {
    RenderPlan plan = devicePlan(FrameStyle::device);
    plan.camera.samples = {CameraState{2, 0.5, 0.5}};
    plan.camera.durationMs = 1000;
    expectGolden("zoom_2", drawGolden(plan, recordingFrame(280, 496), 0));
    // Shown at twice its recorded pixels the recording is sharpened (amount 0.35).
    RenderPlan sharp = fillingPlan(160, 160, Size{160, 160});
    sharp.camera.samples = {CameraState{2, 0.4, 0.6}};
    expectGolden("zoom_2_sharpened", drawGolden(sharp, recordingFrame(160, 160), 0));
}

RenderPlan withCaptionAndCard(RenderPlan plan) {
    const PangoTextSetter text;
    plan.cues = {CaptionCue{2000, 4000, "Tap Save to keep it", 0, false, CaptionLook::standard()}};
    plan.cards = {CardShow{TextCard{"Clipmoor", "Demo videos", 2000}, 0, 1500, true}};
    const CaptionLayout layout{plan.output.safeArea, 0.045, 0.9};
    plan.artwork = Artwork::make(text, plan.output, plan.cues, std::nullopt, {}, layout, std::nullopt,
                                 {plan.cards[0].card});
    return plan;
}

TEST(FrameGolden, CardDimsTheFrameAndCaptionsFade) {
    const RenderPlan plan = withCaptionAndCard(windowOver("ocean"));
    const FrameRenderer renderer(plan);
    const Bitmap source = recordingFrame(480, 270);
    const auto at = [&](double t) {
        Bitmap out;
        renderer.render(source.view(), t, out);
        return out;
    };
    // The card fully shown, then fading out (opacity 1 to 0 over its last 350 ms).
    expectGolden("card_dim", strip({at(500), at(1325)}));
    // The caption: invisible at its start, half faded in and risen half way, shown, fading out.
    expectGolden("caption_fade", strip({at(2000), at(2090), at(3000), at(3910)}));
}

RenderPlan touchPlan(TargetKind kind) {
    // contentScale 1 and 2 pixels per point: an iOS base radius of 40 px, a Mac one of 22 px.
    RenderPlan plan = fillingPlan(160, 160, Size{160, 160});
    plan.kind = kind;
    plan.pointScale = 2;
    plan.touches = {RenderTouch{100, Point{0.5, 0.5}, Point{0.5, 0.5}, 150}};
    return plan;
}

TEST(FrameGolden, TouchMarksOverTime) {
    const Bitmap source = solidFrame(160, 160, 200, 200, 200);
    for (const auto& [name, kind] :
         {std::pair{"ripple", TargetKind::ios}, std::pair{"click_ring", TargetKind::macos}}) {
        SCOPED_TRACE(name);
        const RenderPlan plan = touchPlan(kind);
        std::vector<Bitmap> frames;
        for (const double e : {0.0, 260.0, 475.0, 800.0})
            frames.push_back(drawGolden(plan, source, 100 + e));
        expectGolden(name, strip(frames));
    }
}

TEST(FrameGolden, PointerPressShrinksAboutItsTip) {
    RenderPlan plan = fillingPlan(120, 120, Size{120, 120});
    plan.kind = TargetKind::macos;
    plan.cursor = {CursorKey{0, Point{0.4, 0.4}, true}};
    plan.artwork.cursor = Artwork::cursorImage(48);
    const Bitmap source = solidFrame(120, 120, 235, 225, 215);
    // Fully pressed at the click, released 300 ms later.
    expectGolden("cursor_press", strip({drawGolden(plan, source, 0), drawGolden(plan, source, 300)}));
}

TEST(FrameGolden, Sprites) {
    const PangoTextSetter text;
    const CaptionLook lowerThird(CaptionPreset::lowerThird, CaptionPosition::center, CaptionSize::m,
                                 std::nullopt, CaptionColor::white(), CaptionColor::panel());
    const CaptionLook bare(CaptionPreset::bold, CaptionPosition::top, CaptionSize::s, std::nullopt,
                           CaptionColor::white(), std::nullopt);
    RenderPlan plan = fillingPlan(640, 360, Size{640, 360});
    plan.cues = {CaptionCue{0, 5000, "Export finished in 3 seconds", 0, false, CaptionLook::standard()},
                 CaptionCue{0, 5000, "Settings & sync", 0, true, lowerThird},
                 CaptionCue{0, 5000, "<b>Shadowed</b>", 0, true, bare}};
    const CaptionLayout layout{plan.output.safeArea, 0.045, 0.9};
    plan.artwork = Artwork::make(text, plan.output, plan.cues, std::nullopt, {}, layout, std::nullopt,
                                 {TextCard{"Clipmoor", "  Films your app  ", 2000}});
    const FrameRenderer renderer(plan);
    const auto& sprites = renderer.sprites();
    ASSERT_EQ(sprites.captions.size(), 3u);
    ASSERT_EQ(sprites.cards.size(), 1u);
    // Transparent sprites are judged over a mid grey.
    std::vector<Bitmap> laid;
    for (const Bitmap* sprite :
         {&sprites.captions[0], &sprites.captions[1], &sprites.captions[2], &sprites.cards[0]}) {
        ASSERT_FALSE(sprite->empty());
        Bitmap grey = solidFrame(sprite->width(), sprite->height(), 128, 128, 128);
        for (int y = 0; y < grey.height(); ++y)
            for (int x = 0; x < grey.width(); ++x) {
                const std::uint8_t* s = sprite->row(y) + 4 * x;
                std::uint8_t* g = grey.row(y) + 4 * x;
                for (int c = 0; c < 3; ++c)
                    g[c] = static_cast<std::uint8_t>(s[c] + g[c] * (255 - s[3]) / 255);
            }
        laid.push_back(std::move(grey));
    }
    expectGolden("sprite_pill", laid[0]);
    expectGolden("sprite_lower_third", laid[1]);
    expectGolden("sprite_text_shadow", laid[2]);
    expectGolden("sprite_card", laid[3]);
}

// A 1080 × 1920 device frame: body (70, 180, 940, 1640) with radius 60, its shadow 12.96 px down with
// sigma 23.76, buttons 7 px wide showing 4.9 px, an island 270 × 79.2 px 25.2 px below the content's top.
TEST(FrameGolden, FullSizeDevice) {
    const RenderPlan plan = decoratedPlan(1080, 1920, Size{900, 1600}, Rect(90, 200, 900, 1600), 40, 20,
                                          Background::withId("paper"), FrameStyle::device);
    expectGolden("device_example", drawGolden(plan, solidFrame(900, 1600, 250, 250, 250), 0));
}

}  // namespace
}  // namespace clipmoor
