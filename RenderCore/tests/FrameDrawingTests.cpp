// The frame renderer's arithmetic checked on pixels: touch mark opacities over time, caption and card
// visibility, corners, where the recording is anchored, redaction before every use of the recording,
// sprites kept by index when one fails, gradients and zoom against ImageMagick, many threads at once.

#include <gtest/gtest.h>

#include <thread>

#include "DemoCore/process/Shell.h"
#include "FrameTestSupport.h"
#include "RenderCore/Artwork.h"
#include "RenderCore/FrameRenderer.h"
#include "RenderCore/PangoTextSetter.h"
#include "RenderCore/Pixels.h"
#include "RenderCore/SpriteCache.h"
#include "TestSupport/TemporaryFolder.h"

namespace clipmoor {
namespace {

using namespace clipmoor::testing;

Bitmap draw(const RenderPlan& plan, const Bitmap& source, double tMs) {
    Bitmap out;
    FrameRenderer(plan).render(source.view(), tMs, out);
    return out;
}

bool samePixels(const Bitmap& a, const Bitmap& b) {
    return a.width() == b.width() && a.height() == b.height() &&
           std::equal(a.data(), a.data() + a.stride() * a.height(), b.data());
}

int red(const Bitmap& frame, int x, int y) {
    return frame.row(y)[4 * x + 2];
}

// On a grey 200 recording, the red channel at the mark's centre shows its opacity there:
// 200 × (1 − alpha) + colour × alpha. iOS ripples are grey-blue (red 0.55), Mac rings blue (red 0.2).
TEST(FrameDrawing, TouchMarkOpacityOverTime) {
    struct Case {
        TargetKind kind;
        double elapsedMs;
        double alpha;
    };
    const Case cases[] = {
        // Finger down: half opacity; after release it fades as (1 − o)^1.5 over 650 ms.
        {TargetKind::ios, 0, 0.5},
        {TargetKind::ios, 150, 0.5},
        {TargetKind::ios, 475, 0.5 * std::pow(0.5, 1.5)},
        {TargetKind::ios, 800, 0},
        // The ring's fill fades with k = 1 − e / 520.
        {TargetKind::macos, 0, 0.18},
        {TargetKind::macos, 260, 0.09},
        {TargetKind::macos, 520, 0},
        {TargetKind::macos, 700, 0},
    };
    const Bitmap source = solidFrame(160, 160, 200, 200, 200);
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << (c.kind == TargetKind::ios ? "ios " : "mac ") << c.elapsedMs);
        RenderPlan plan = fillingPlan(160, 160, Size{160, 160});
        plan.kind = c.kind;
        plan.pointScale = 2;
        plan.touches = {RenderTouch{100, Point{0.5, 0.5}, Point{0.5, 0.5}, 150}};
        const double colour = (c.kind == TargetKind::ios ? 0.55 : 0.2) * 255;
        EXPECT_NEAR(red(draw(plan, source, 100 + c.elapsedMs), 80, 80),
                    200 * (1 - c.alpha) + colour * c.alpha, 1.5);
    }
}

// At content scale 1.5 and 2 pixels per point a click ring starts with radius 0.45 × 33 = 14.85 px and a
// stroke 6.6 px wide: blue from 11.55 to 18.15 px out from the centre, its light fill inside.
TEST(FrameDrawing, ClickRingStartsSmallWithAWideStroke) {
    RenderPlan plan = fillingPlan(300, 300, Size{200, 200});
    plan.kind = TargetKind::macos;
    plan.pointScale = 2;
    plan.touches = {RenderTouch{0, Point{0.5, 0.5}, Point{0.5, 0.5}, 150}};
    ASSERT_DOUBLE_EQ(plan.layout.contentScale, 1.5);
    const Bitmap out = draw(plan, solidFrame(200, 200, 200, 200, 200), 0);
    const struct {
        int offset;
        bool stroke;
    } samples[] = {{0, false}, {9, false}, {12, true}, {15, true}, {17, true}, {20, false}};
    for (const auto& sample : samples) {
        SCOPED_TRACE(sample.offset);
        const int r = red(out, 150 + sample.offset, 150);
        if (sample.stroke)
            EXPECT_LT(r, 80);
        else
            EXPECT_GT(r, 160);
    }
}

// A swipe's mark travels with the finger and rests at its end; marks never spill outside the content.
TEST(FrameDrawing, SwipeMarkTravelsAndStaysInsideTheContent) {
    RenderPlan plan = decoratedPlan(200, 200, Size{100, 100}, Rect(50, 50, 100, 100), 0, 0,
                                    Background::withId("paper"), FrameStyle::none);
    plan.pointScale = 2;  // base radius 20 px at content scale 1
    plan.touches = {RenderTouch{0, Point{0.1, 0.5}, Point{0.9, 0.5}, 300}};
    const Bitmap source = solidFrame(100, 100, 200, 200, 200);
    const Bitmap halfway = draw(plan, source, 150);
    const Bitmap rested = draw(plan, source, 400);
    const Bitmap none = draw(decoratedPlan(200, 200, Size{100, 100}, Rect(50, 50, 100, 100), 0, 0,
                                           Background::withId("paper"), FrameStyle::none),
                             source, 150);
    EXPECT_LT(red(halfway, 100, 100), 195);  // the middle of the swipe
    EXPECT_EQ(red(halfway, 140, 100), 200);
    EXPECT_LT(red(rested, 140, 100), 195);  // its end
    // Left of the content, 10 px from where a mark at x = 0.1 would reach: background only.
    EXPECT_EQ(red(draw(plan, source, 0), 45, 100), red(none, 45, 100));
}

RenderPlan captionedPlan(bool withCard) {
    RenderPlan plan = fillingPlan(320, 180, Size{320, 180});
    plan.cues = {CaptionCue{1000, 3000, "Saved", 0, false, CaptionLook::standard()}};
    if (withCard)
        plan.cards = {CardShow{TextCard{"Title", std::nullopt, 3000}, 0, 3000, true}};
    const CaptionLayout layout{plan.output.safeArea, 0.045, 0.9};
    std::vector<TextCard> cards;
    for (const auto& card : plan.cards)
        cards.push_back(card.card);
    plan.artwork = Artwork::make(PangoTextSetter{}, plan.output, plan.cues, std::nullopt, {}, layout,
                                 std::nullopt, cards);
    return plan;
}

TEST(FrameDrawing, CaptionHiddenAtItsStartAndUnderAFullCard) {
    const Bitmap source = recordingFrame(320, 180);
    RenderPlan bare = captionedPlan(false);
    bare.cues.clear();
    EXPECT_TRUE(samePixels(draw(captionedPlan(false), source, 1000), draw(bare, source, 1000)));
    EXPECT_FALSE(samePixels(draw(captionedPlan(false), source, 1500), draw(bare, source, 1500)));

    RenderPlan cardOnly = captionedPlan(true);
    cardOnly.cues.clear();
    EXPECT_TRUE(samePixels(draw(captionedPlan(true), source, 1500), draw(cardOnly, source, 1500)));
}

TEST(FrameDrawing, CornersRoundOnlyWhenDecorated) {
    const Bitmap green = solidFrame(100, 100, 10, 200, 10);
    RenderPlan plain = fillingPlan(100, 100, Size{100, 100});
    plain.layout.cornerRadius = 30;
    EXPECT_EQ(draw(plain, green, 0).row(0)[1], 200);

    const auto corner = [&](double radius) {
        const RenderPlan plan = decoratedPlan(140, 140, Size{100, 100}, Rect(20, 20, 100, 100), radius, 0,
                                              Background::withId("graphite"), FrameStyle::none);
        return draw(plan, green, 0).row(20)[4 * 20 + 1];
    };
    EXPECT_EQ(corner(0.5), 200);
    EXPECT_LT(corner(20), 60);
}

// A recording smaller than the content rectangle sits on its bottom-left corner and is cut to it.
TEST(FrameDrawing, RecordingAnchoredAtTheContentsBottomLeft) {
    const RenderPlan plan = decoratedPlan(140, 140, Size{100, 100}, Rect(20, 20, 100, 100), 0, 0,
                                          Background::withId("graphite"), FrameStyle::window);
    Bitmap out;
    FrameRenderer(plan).render(solidFrame(50, 50, 10, 200, 10).view(), 0, out);
    const auto isGreen = [&](int x, int y) { return out.row(y)[4 * x + 1] > 150; };
    EXPECT_TRUE(isGreen(25, 115));
    EXPECT_TRUE(isGreen(65, 75));
    EXPECT_FALSE(isGreen(25, 65));
    EXPECT_FALSE(isGreen(75, 115));
}

// Private regions are hidden before the recording is used anywhere: the frame equals one drawn from a
// recording redacted beforehand, blurred background included, and differs from the unredacted one.
TEST(FrameDrawing, RedactedRecordingFeedsContentAndBlurredBackground) {
    Bitmap secret = recordingFrame(200, 200);
    pixels::fill(pixels::MutableImageView::of(secret), pixels::PixelRect{40, 120, 120, 60},
                 pixels::Pixel{0, 0, 255, 255});
    RenderPlan plan = decoratedPlan(240, 240, Size{200, 200}, Rect(60, 60, 120, 120), 8, 0,
                                    Background::withId("blur"), FrameStyle::window);
    const RenderPlan open = plan;
    for (const auto style : RedactRegion::allStyles) {
        SCOPED_TRACE(static_cast<int>(style));
        plan.redactions = {Redactor::Region{Rect(0.1, 0.5, 0.8, 0.45), 500.0, 2000.0, style}};
        Bitmap hidden = Bitmap::copy(secret.view());
        Redactor::apply(plan.redactions, pixels::MutableImageView::of(hidden), 1000, 1000);
        EXPECT_TRUE(samePixels(draw(plan, secret, 1000), draw(open, hidden, 1000)));
        // The background below the content, under the box, already differs from the unredacted frame.
        EXPECT_GT(std::abs(red(draw(plan, secret, 1000), 120, 235) - red(draw(open, secret, 1000), 120, 235)),
                  10);
        // One output frame before the region starts it is already hidden; long after it ends it is not.
        EXPECT_TRUE(samePixels(draw(plan, secret, 480), draw(open, hidden, 480)));
        EXPECT_TRUE(samePixels(draw(plan, secret, 2100), draw(open, secret, 2100)));
    }
}

// A setter that cannot draw one text; it lists the texts it was asked to draw.
class PartlyDrawingSetter final : public TextSetter {
  public:
    std::optional<Size> measure(std::string_view text, const TextStyle& style, double wrap) const override {
        return pango.measure(text, style, wrap);
    }
    bool draw(Bitmap& target, Point origin, std::string_view text, const TextStyle& style, double wrap,
              const CaptionColor& color) const override {
        drawn.emplace_back(text);
        return text != "Broken" && pango.draw(target, origin, text, style, wrap, color);
    }
    PangoTextSetter pango;
    mutable std::vector<std::string> drawn;
};

TEST(FrameDrawing, AFailedSpriteKeepsLaterSpritesInPlace) {
    RenderPlan plan = fillingPlan(320, 180, Size{320, 180});
    plan.cues = {CaptionCue{0, 1000, "First", 0, false, CaptionLook::standard()},
                 CaptionCue{1000, 2000, "Broken", 0, false, CaptionLook::standard()},
                 CaptionCue{2000, 3000, "Third", 0, false, CaptionLook::standard()}};
    const CaptionLayout layout{plan.output.safeArea, 0.045, 0.9};
    plan.artwork =
        Artwork::make(PangoTextSetter{}, plan.output, plan.cues, 20.0, {}, layout, std::nullopt, {});
    const FrameRenderer renderer(plan, PartlyDrawingSetter{});
    const SpriteBitmaps& sprites = renderer.sprites();
    ASSERT_EQ(sprites.captions.size(), 3u);
    EXPECT_FALSE(sprites.captions[0].empty());
    EXPECT_TRUE(sprites.captions[1].empty());
    ASSERT_FALSE(sprites.captions[2].empty());
    EXPECT_EQ(sprites.captions[2].width(), plan.artwork.captions[2]->frame.width);
    EXPECT_FALSE(sprites.cursor.empty());

    const Bitmap source = recordingFrame(320, 180);
    RenderPlan bare = plan;
    bare.cues.clear();
    Bitmap at1500, at2500;
    renderer.render(source.view(), 1500, at1500);
    renderer.render(source.view(), 2500, at2500);
    EXPECT_TRUE(samePixels(at1500, draw(bare, source, 1500)));
    EXPECT_FALSE(samePixels(at2500, draw(bare, source, 2500)));
}

TEST(FrameDrawing, TheSpriteCachePaintsOnlyWhatChangedAndGivesWhatPaintingAfreshGives) {
    RenderPlan plan = fillingPlan(320, 180, Size{320, 180});
    const CaptionLayout layout{plan.output.safeArea, 0.045, 0.9};
    const auto artwork = [&](const std::vector<std::string>& texts) {
        std::vector<CaptionCue> cues;
        for (std::size_t i = 0; i < texts.size(); ++i)
            cues.push_back(CaptionCue{1000.0 * static_cast<double>(i), 1000.0 * static_cast<double>(i + 1),
                                      texts[i], 0, false, CaptionLook::standard()});
        return Artwork::make(PangoTextSetter{}, plan.output, cues, 20.0, {}, layout, std::nullopt, {});
    };
    const auto sameAsAfresh = [&](const Artwork& art, const SpriteBitmaps& sprites) {
        plan.artwork = art;
        const FrameRenderer afresh(plan, PangoTextSetter{});
        ASSERT_EQ(sprites.captions.size(), afresh.sprites().captions.size());
        for (std::size_t i = 0; i < sprites.captions.size(); ++i)
            EXPECT_TRUE(samePixels(sprites.captions[i], afresh.sprites().captions[i])) << i;
        EXPECT_TRUE(samePixels(sprites.cursor, afresh.sprites().cursor));
    };

    SpriteCache cache;
    PartlyDrawingSetter setter;
    const Artwork first = artwork({"First", "Second", "Third"});
    sameAsAfresh(first, cache.paint(first, setter));
    EXPECT_EQ(setter.drawn, (std::vector<std::string>{"First", "Second", "Third"}));

    // Moved, kept, changed and new captions: only the texts not painted last time are drawn.
    struct Case {
        std::vector<std::string> texts;
        std::vector<std::string> drawn;
    };
    const Case cases[] = {
        {{"Second", "Changed", "Third", "Broken"}, {"Changed", "Broken"}},
        // A sprite that could not be painted is tried again.
        {{"Second", "Changed", "Third", "Broken"}, {"Broken"}},
        // Only the last plan's sprites are kept.
        {{"First"}, {"First"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.texts.size());
        setter.drawn.clear();
        const Artwork next = artwork(c.texts);
        const SpriteBitmaps sprites = cache.paint(next, setter);
        EXPECT_EQ(setter.drawn, c.drawn);
        PartlyDrawingSetter reference;  // "Broken" stays empty in both
        SpriteCache fresh;
        const SpriteBitmaps expected = fresh.paint(next, reference);
        ASSERT_EQ(sprites.captions.size(), expected.captions.size());
        for (std::size_t i = 0; i < sprites.captions.size(); ++i)
            EXPECT_TRUE(samePixels(sprites.captions[i], expected.captions[i])) << i;
    }
    // Another setter may set text differently: everything is painted again.
    PartlyDrawingSetter other;
    (void)cache.paint(first, other);
    EXPECT_EQ(other.drawn, (std::vector<std::string>{"First", "Second", "Third"}));
}

// Drawing text leaves the thread's measuring as it was, so plans measured after sprites were painted on
// the same thread are the same plans.
TEST(FrameDrawing, DrawingTextKeepsMeasurementsUnchanged) {
    const PangoTextSetter text;
    const TextStyle style = Artwork::font(CaptionWeight::bold, 31.5);
    const auto before = text.measure("Measured twice, set once", style, 240);
    Bitmap target(400, 200);
    ASSERT_TRUE(
        text.draw(target, Point{10.5, 20.25}, "Measured twice, set once", style, 240, CaptionColor::white()));
    EXPECT_EQ(text.measure("Measured twice, set once", style, 240), before);
}

// The pointer bitmap of a 12-pixel pointer is 13 × 17 and its black tip sits on the hot spot.
TEST(FrameDrawing, PointerSpriteSizeAndTip) {
    RenderPlan plan = fillingPlan(100, 100, Size{100, 100});
    plan.artwork.cursor = Artwork::cursorImage(12);
    const FrameRenderer renderer(plan);
    EXPECT_EQ(renderer.sprites().cursor.width(), 13);
    EXPECT_EQ(renderer.sprites().cursor.height(), 17);

    plan.artwork.cursor = Artwork::cursorImage(60);
    plan.kind = TargetKind::macos;
    plan.cursor = {CursorKey{0, Point{0.5, 0.5}, false}};
    const Bitmap out = draw(plan, solidFrame(100, 100, 255, 255, 255), 0);
    // Just inside the arrow below and right of its tip: black body.
    EXPECT_LT(red(out, 51, 55), 60);
    // Above and left of the tip: outline or page, never the body.
    EXPECT_GT(red(out, 47, 47), 150);
}

std::string percent(const RGBA& c) {
    return "rgb(" + std::to_string(c.red * 100) + "%," + std::to_string(c.green * 100) + "%," +
           std::to_string(c.blue * 100) + "%)";
}

Bitmap imageMagick(const TemporaryFolder& folder, const std::vector<std::string>& arguments) {
    const auto convert = Shell::find("convert", {"/usr/bin/convert"});
    if (!convert)
        return {};
    std::vector<std::string> args = arguments;
    args.push_back((folder / "reference.png").string());
    Shell::runChecked(*convert, args);
    return Stills::decode(folder / "reference.png");
}

// Backgrounds against ImageMagick's gradients: the frame's content is put off the canvas.
TEST(FrameDrawing, GradientsMatchImageMagick) {
    const TemporaryFolder folder("gradients");
    const auto backgroundOnly = [](const char* id) {
        return draw(decoratedPlan(320, 180, Size{10, 10}, Rect(-500, -500, 10, 10), 0, 0,
                                  Background::withId(id), FrameStyle::none),
                    solidFrame(10, 10, 0, 0, 0), 0);
    };
    const Background aurora = Background::withId("aurora");
    const auto& linear = std::get<Background::Linear>(aurora.kind);
    const Bitmap linearReference = imageMagick(
        folder, {"-size", "320x180", "-define", "gradient:vector=96,0,224,180",
                 "gradient:" + percent(linear.top) + "-" + percent(linear.bottom), "-depth", "8"});
    ASSERT_FALSE(linearReference.empty()) << "ImageMagick's convert is needed";
    EXPECT_GE(psnr(backgroundOnly("aurora").view(), linearReference.view()), 40);

    const Background midnight = Background::withId("midnight");
    const auto& radial = std::get<Background::Radial>(midnight.kind);
    const Bitmap radialReference = imageMagick(
        folder, {"-size", "320x180", "-define", "gradient:center=160,81", "-define", "gradient:radii=240,240",
                 "radial-gradient:" + percent(radial.inner) + "-" + percent(radial.outer), "-depth", "8"});
    EXPECT_GE(psnr(backgroundOnly("midnight").view(), radialReference.view()), 40);
}

// A portrait recording behind a landscape canvas is enlarged by 1.1 × W ÷ its width: only its middle
// third (green here, between red and blue) is seen, blurred.
TEST(FrameDrawing, BlurredBackgroundShowsTheRecordingsMiddle) {
    Bitmap bands(90, 160);
    const auto view = pixels::MutableImageView::of(bands);
    pixels::fill(view, pixels::PixelRect{0, 0, 90, 53}, pixels::Pixel{0, 0, 255, 255});
    pixels::fill(view, pixels::PixelRect{0, 53, 90, 54}, pixels::Pixel{0, 255, 0, 255});
    pixels::fill(view, pixels::PixelRect{0, 107, 90, 53}, pixels::Pixel{255, 0, 0, 255});
    const RenderPlan plan = decoratedPlan(320, 180, Size{90, 160}, Rect(-500, -500, 9, 16), 0, 0,
                                          Background::withId("blur"), FrameStyle::none);
    const Bitmap out = draw(plan, bands, 0);
    for (const auto& [x, y] : {std::pair{160, 90}, std::pair{3, 3}, std::pair{316, 176}}) {
        SCOPED_TRACE(::testing::Message() << x << "," << y);
        const std::uint8_t* p = out.row(y) + 4 * x;
        EXPECT_GT(p[1], 2 * std::max(p[0], p[2]));
    }
}

// A plainly framed recording against ImageMagick: its soft shadow (black at 0.4, 0.012 × 180 px down,
// Gaussian sigma 0.022 × 180) and its rounded corners over a flat background.
TEST(FrameDrawing, ShadowAndCornersMatchImageMagick) {
    const TemporaryFolder folder("shadow");
    const RenderPlan plan = decoratedPlan(320, 180, Size{200, 120}, Rect(60, 30, 200, 120), 12, 0,
                                          Background::withId("paper"), FrameStyle::none);
    const Bitmap reference = imageMagick(folder, {"-size",
                                                  "320x180",
                                                  "xc:rgb(95%,95%,97%)",
                                                  "(",
                                                  "-size",
                                                  "320x180",
                                                  "xc:none",
                                                  "-fill",
                                                  "rgba(0,0,0,0.4)",
                                                  "-draw",
                                                  "roundrectangle 60,32.16,259,151.16,12,12",
                                                  "-channel",
                                                  "A",
                                                  "-blur",
                                                  "0x3.96",
                                                  "+channel",
                                                  ")",
                                                  "-composite",
                                                  "-fill",
                                                  "rgb(30,120,200)",
                                                  "-draw",
                                                  "roundrectangle 60,30,259,149,12,12",
                                                  "-depth",
                                                  "8"});
    ASSERT_FALSE(reference.empty());
    EXPECT_GE(psnr(draw(plan, solidFrame(200, 120, 200, 120, 30), 0).view(), reference.view()), 40);
}

// At camera scale 2 centred, the middle half of the unzoomed frame fills the canvas.
TEST(FrameDrawing, ZoomShowsTheMiddleHalf) {
    const TemporaryFolder folder("zoom");
    // Content scale 0.5: magnified 1 × at scale 2, so no sharpening enters the comparison.
    RenderPlan plan = fillingPlan(320, 180, Size{640, 360});
    const Bitmap source = recordingFrame(640, 360);
    Stills::write(draw(plan, source, 0).view(), StillFormat::png, std::nullopt, folder / "whole.png");
    plan.camera.samples = {CameraState{2, 0.5, 0.5}};
    const Bitmap reference = imageMagick(
        folder, {(folder / "whole.png").string(), "-crop", "160x90+80+45", "+repage", "-resize", "320x180!"});
    ASSERT_FALSE(reference.empty());
    EXPECT_GE(psnr(draw(plan, source, 0).view(), reference.view()), 30);
    // Scale up to 1.0005 is no zoom at all.
    plan.camera.samples = {CameraState{1.0004, 0.3, 0.3}};
    EXPECT_TRUE(samePixels(draw(plan, source, 0), draw(fillingPlan(320, 180, Size{640, 360}), source, 0)));
}

TEST(FrameDrawing, ManyThreadsDrawTheSameFrames) {
    RenderPlan plan = captionedPlan(true);
    plan.kind = TargetKind::macos;
    plan.touches = {RenderTouch{1200, Point{0.3, 0.3}, Point{0.3, 0.3}, 150}};
    plan.camera.samples = {CameraState{1, 0.5, 0.5}, CameraState{1.6, 0.4, 0.4}};
    plan.camera.durationMs = 4000;
    const FrameRenderer renderer(plan);
    const Bitmap source = recordingFrame(320, 180);
    std::vector<double> times;
    for (int i = 0; i < 24; ++i)
        times.push_back(i * 130.0);
    std::vector<Bitmap> alone(times.size());
    for (std::size_t i = 0; i < times.size(); ++i)
        renderer.render(source.view(), times[i], alone[i]);
    std::vector<Bitmap> together(times.size());
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (std::size_t i = static_cast<std::size_t>(t); i < times.size(); i += 4)
                renderer.render(source.view(), times[i], together[i]);
        });
    for (auto& thread : threads)
        thread.join();
    for (std::size_t i = 0; i < times.size(); ++i)
        EXPECT_TRUE(samePixels(alone[i], together[i])) << times[i];
}

}  // namespace
}  // namespace clipmoor
