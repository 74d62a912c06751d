#include <gtest/gtest.h>

#include "CameraPath/CameraGeometry.h"
#include "CameraPath/ZoomPreset.h"

namespace clipmoor {
namespace {

// Catches a wrong constant in the preset table or presets listed out of order.
TEST(ZoomPreset, TableOfLimitsFillAndPace) {
    struct Case {
        ZoomPreset preset;
        std::string_view raw;
        double mobile, desktop, fill, pace;
    };
    const Case cases[] = {{ZoomPreset::subtle, "subtle", 1.5, 1.8, 0.55, 1.15},
                          {ZoomPreset::standard, "default", 1.8, 2.5, 0.7, 1.0},
                          {ZoomPreset::punchy, "punchy", 2.2, 2.8, 0.8, 0.85},
                          {ZoomPreset::off, "off", 1.0, 1.0, 0.7, 1.0}};
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.raw);
        EXPECT_EQ(ZoomPreset::allCases[i], c.preset);
        EXPECT_EQ(c.preset.rawValue(), c.raw);
        EXPECT_EQ(ZoomPreset::fromRawValue(c.raw), c.preset);
        EXPECT_EQ(c.preset.maxZoom(false), c.mobile);
        EXPECT_EQ(c.preset.maxZoom(true), c.desktop);
        EXPECT_EQ(c.preset.fill(), c.fill);
        EXPECT_EQ(c.preset.pace(), c.pace);
        EXPECT_EQ(json::encodeText(c.preset), "\"" + std::string(c.raw) + "\"");
        EXPECT_EQ(json::decodeText<ZoomPreset>(json::encodeText(c.preset)), c.preset);
    }
}

// Catches case-insensitive or trimmed matching of raw values.
TEST(ZoomPreset, RawValuesMatchExactly) {
    for (const char* raw : {"Default", "DEFAULT", " default", "", "standard"}) {
        SCOPED_TRACE(raw);
        EXPECT_FALSE(ZoomPreset::fromRawValue(raw));
    }
    EXPECT_THROW(json::decodeText<ZoomPreset>("\"Default\""), JSONDecodingError);
}

TEST(CameraPathConstants, LadderAndRange) {
    EXPECT_EQ(CameraPath::samplesPerSecond, 120.0);
    EXPECT_EQ(CameraPath::zoomLevels, (std::array<double, 7>{1.25, 1.5, 1.8, 2.0, 2.2, 2.5, 2.8}));
    EXPECT_EQ(CameraPath::zoomRangeLower, CameraPath::zoomLevels.front());
    EXPECT_EQ(CameraPath::zoomRangeUpper, CameraPath::zoomLevels.back());
}

CameraFrame fullFrame(double maxCanvasScale = 4) {
    return CameraFrame(Size{1920, 1080}, Rect(0, 0, 1920, 1080), std::nullopt, maxCanvasScale, false, 0);
}

void expectRect(const Rect& actual, const Rect& expected) {
    EXPECT_NEAR(actual.x, expected.x, 1e-9);
    EXPECT_NEAR(actual.y, expected.y, 1e-9);
    EXPECT_NEAR(actual.width, expected.width, 1e-9);
    EXPECT_NEAR(actual.height, expected.height, 1e-9);
}

// Catches the stage default being empty instead of the content.
TEST(CameraFrame, StageDefaultsToContentAndUnitFrame) {
    const CameraFrame frame(Size{100, 50}, Rect(10, 5, 80, 40), std::nullopt, 3, true, 7);
    EXPECT_EQ(frame.stage, frame.content);
    const CameraFrame unit = CameraFrame::unit(true);
    EXPECT_EQ(unit.canvas, (Size{1, 1}));
    EXPECT_EQ(unit.content, Rect(0, 0, 1, 1));
    EXPECT_EQ(unit.stage, Rect(0, 0, 1, 1));
    EXPECT_EQ(unit.maxCanvasScale, 4.0);
    EXPECT_TRUE(unit.desktop);
    EXPECT_EQ(unit.captionBand, 0.0);
}

// Catches a zoom of 1 moving the window, and the state not describing the window.
TEST(CameraFrame, ZoomOneOnFillingContentShowsTheWholeCanvas) {
    const CameraFrame frame = fullFrame();
    EXPECT_EQ(frame.fitScale(), 1.0);
    EXPECT_EQ(frame.canvasScale(1), 1.0);
    expectRect(frame.window(1, Point{0.9, 0.1}), Rect(0, 0, 1920, 1080));
    EXPECT_EQ(frame.state(1, Point{0.9, 0.1}), CameraState::identity());
}

// Catches the canvas scale not being clamped to [1, max(1, maxCanvasScale)].
TEST(CameraFrame, CanvasScaleClamps) {
    EXPECT_EQ(fullFrame(1).canvasScale(2.5), 1.0);
    EXPECT_EQ(fullFrame(0.5).canvasScale(2.5), 1.0);
    EXPECT_EQ(fullFrame(4).canvasScale(0.5), 1.0);
    EXPECT_EQ(fullFrame(2).canvasScale(2.5), 2.0);
    // Content half the canvas wide: zoom is relative to the content.
    const CameraFrame narrow(Size{1000, 1000}, Rect(250, 0, 500, 1000), std::nullopt, 4, false, 0);
    EXPECT_EQ(narrow.fitScale(), 1.0);
    const CameraFrame small(Size{1000, 1000}, Rect(250, 250, 500, 500), std::nullopt, 4, false, 0);
    EXPECT_EQ(small.fitScale(), 2.0);
    EXPECT_EQ(small.canvasScale(1.5), 3.0);
}

// Catches a division by zero for empty content: the fit scale is huge and the maximum caps it.
TEST(CameraFrame, EmptyContentIsGuarded) {
    const CameraFrame frame(Size{1920, 1080}, Rect(100, 100, 0, 0), std::nullopt, 3, false, 0);
    EXPECT_GT(frame.fitScale(), 1e9);
    EXPECT_EQ(frame.canvasScale(1.25), 3.0);
    const Rect w = frame.window(2, Point{0.5, 0.5});
    EXPECT_TRUE(std::isfinite(w.x) && std::isfinite(w.y));
    EXPECT_NEAR(w.width, 640, 1e-9);
    const Point c = frame.contentCenter(w);
    EXPECT_TRUE(std::isfinite(c.x) && std::isfinite(c.y));
}

// Catches the window following the focus point when the stage is narrower than the window, and a
// focus at the edge pushing the window off the stage or canvas.
TEST(CameraFrame, StageAndCanvasLimitsWinOverTheFocus) {
    // Stage 400 wide, window 960 wide at scale 2: centred on the stage whatever the focus.
    const CameraFrame narrowStage(Size{1920, 1080}, Rect(0, 0, 1920, 1080), Rect(760, 0, 400, 1080), 4, false,
                                  0);
    for (double u : {0.0, 0.5, 1.0}) {
        SCOPED_TRACE(u);
        EXPECT_NEAR(narrowStage.window(2, Point{u, 0.5}).x, 960 - 480, 1e-9);
    }
    const CameraFrame frame = fullFrame();
    expectRect(frame.window(2, Point{1, 1}), Rect(960, 540, 960, 540));
    expectRect(frame.window(2, Point{0, 0}), Rect(0, 0, 960, 540));
    expectRect(frame.window(2, Point{0.5, 0.5}), Rect(480, 270, 960, 540));
    // A stage reaching past the canvas: the canvas wins.
    const CameraFrame wideStage(Size{1920, 1080}, Rect(0, 0, 1920, 1080), Rect(-100, -100, 2120, 1280), 4,
                                false, 0);
    expectRect(wideStage.window(2, Point{0, 0}), Rect(0, 0, 960, 540));
}

// Catches the caption band not being divided by the canvas scale.
TEST(CameraFrame, CaptionBandLowersTheBottomLimitByBandOverScale) {
    const CameraFrame frame(Size{1920, 1080}, Rect(0, 0, 1920, 800), std::nullopt, 4, false, 100);
    const Rect w = frame.window(2, Point{0.5, 1});
    EXPECT_NEAR(w.y + w.height, 800 + 50, 1e-9);
    const CameraFrame noBand(Size{1920, 1080}, Rect(0, 0, 1920, 800), std::nullopt, 4, false, 0);
    const Rect b = noBand.window(2, Point{0.5, 1});
    EXPECT_NEAR(b.y + b.height, 800, 1e-9);
}

// Catches state centres in canvas units instead of canvas-normalised, and a wrong visible rect.
TEST(CameraFrame, StateAndVisibleRect) {
    const CameraState s = fullFrame().state(2, Point{1, 1});
    EXPECT_NEAR(s.scale, 2, 1e-12);
    EXPECT_NEAR(s.cx, 0.75, 1e-12);
    EXPECT_NEAR(s.cy, 0.75, 1e-12);
    const Rect v = s.visibleRect();
    expectRect(v, Rect(0.5, 0.5, 0.5, 0.5));
    expectRect(CameraState::identity().visibleRect(), Rect(0, 0, 1, 1));
    const Point c = fullFrame().contentCenter(fullFrame().window(2, Point{1, 1}));
    EXPECT_NEAR(c.x, 0.75, 1e-12);
    EXPECT_NEAR(c.y, 0.75, 1e-12);
}

}  // namespace
}  // namespace clipmoor

namespace clipmoor {
namespace {

// Catches a record written under other keys than the plan prints, or one that does not read back.
TEST(CameraFrame, JSONForm) {
    const CameraFrame frame(Size{1080, 1920}, Rect(90, 160, 900, 1600), Rect(60, 130, 960, 1660), 2.5, true,
                            230);
    EXPECT_EQ(json::encodeText(frame),
              R"({"canvas":[1080,1920],"caption_band":230,"content":[90,160,900,1600],"desktop":true,)"
              R"("max_canvas_scale":2.5,"stage":[60,130,960,1660]})");
    EXPECT_EQ(json::decodeText<CameraFrame>(json::encodeText(frame)), frame);
    EXPECT_EQ(json::encodeText(CameraState{2, 0.25, 0.75}), R"({"cx":0.25,"cy":0.75,"scale":2})");
}

}  // namespace
}  // namespace clipmoor
