/*
 * Checks the arithmetic that places a movie on an output: the decorated and filling layouts, the
 * frame handed to the camera, the accepted sizes and the step from points to fractions of the
 * movie. A layout is computed first and then passed on, since the camera frame takes its stage and
 * zoom limit from the layout's content, bezel and scale. The size checks stand before all this,
 * because the layouts divide by these numbers. Expected values are mostly written as formulas, so
 * a changed proportion shows in the term it belongs to.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "DemoCore/errors/ToolError.h"
#include "RenderCore/RenderOutput.h"

namespace clipmoor {
namespace {

RenderOutput landscapeOutput(bool decorated) {
    return RenderOutput{1920, 1080, 30, decorated, SafeArea::standard()};
}

// Catches a wrong margin, bezel, rounding or corner rule of the decorated layout.
TEST(RenderLayout, DecoratedLayoutsOfAPortraitMovieOnALandscapeOutput) {
    const Size movie{1080, 1920};
    struct Case {
        FrameStyle frame;
        bool hasCues;
        Rect content;
        double bezel;
        double radius;
    };
    // The height left is 1080 less 7 % at the top (75.6) and 16 % at the bottom (172.8), which is
    // 831.6. It has to hold the movie and a bezel of 4.5 % of its width on both sides, 1920 + 97.2
    // = 2017.2.
    const double s = 831.6 / 2017.2;  // the height limits
    const double sNoCues = (1080 - 2 * 75.6) / (1920 + 0.09 * 1080);
    const double sWindow = 831.6 / 1920;
    // For the device frame the width is 1080 × 0.41225 = 445.2, so x is (1920 − 445.2) / 2 =
    // 737.4. The height is 791.5, centred in the free space at y = 95.6. Rounding gives 737, 96,
    // 445, 792. Without a bezel the height is the full 831.6.
    const Case cases[] = {
        {FrameStyle::device, true, Rect(737, 96, 445, 792), 0.045 * 1080 * s, 0.135 * 1080 * s},
        {FrameStyle::deviceLight, true, Rect(737, 96, 445, 792), 0.045 * 1080 * s, 0.135 * 1080 * s},
        // No captions: the bottom margin shrinks to 7 % and the recording grows.
        {FrameStyle::device, false,
         Rect(std::round((1920 - 1080 * sNoCues) / 2), std::round(75.6 + (928.8 - 1920 * sNoCues) / 2),
              std::round(1080 * sNoCues), std::round(1920 * sNoCues)),
         0.045 * 1080 * sNoCues, 0.135 * 1080 * sNoCues},
        {FrameStyle::window, true,
         Rect(std::round((1920 - 1080 * sWindow) / 2), 76, std::round(1080 * sWindow), 832), 0,
         10 * 2 * sWindow},
        {FrameStyle::none, true,
         Rect(std::round((1920 - 1080 * sWindow) / 2), 76, std::round(1080 * sWindow), 832), 0,
         0.025 * 1080 * sWindow},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(json::toString(c.frame)) + (c.hasCues ? " with cues" : " without cues"));
        const auto layout = RenderLayout::decorated(landscapeOutput(true), movie, c.frame, c.hasCues, 2);
        // The content lies on whole pixels and is compared exactly, while bezel and radius keep
        // their fractions.
        EXPECT_EQ(layout.content, c.content);
        EXPECT_DOUBLE_EQ(layout.bezel, c.bezel);
        EXPECT_DOUBLE_EQ(layout.cornerRadius, c.radius);
    }
    // Plain numbers besides the formulas, so that a mistake in the table's own terms would not go
    // unnoticed.
    const auto device = RenderLayout::decorated(landscapeOutput(true), movie, FrameStyle::device, true, 2);
    EXPECT_NEAR(device.bezel, 20.04, 0.005);
    EXPECT_NEAR(device.cornerRadius, 60.11, 0.005);
    EXPECT_NEAR(device.contentScale, 0.41225, 0.00001);
}

// Catches a fitting (instead of covering) scale or rounded coordinates of the filling layout.
TEST(RenderLayout, FillingLayoutCoversTheOutputAndKeepsFractions) {
    // Covering takes the larger of the two ratios, 1920 / 1080 = 1.78. The movie then is 3413.33
    // high, and centring it puts y at (1080 − 3413.33) / 2 = −1166.67, so it hangs over at the top
    // and bottom.
    const auto layout = RenderLayout::filling(landscapeOutput(false), Size{1080, 1920});
    EXPECT_DOUBLE_EQ(layout.contentScale, 1920.0 / 1080);
    EXPECT_DOUBLE_EQ(layout.content.x, 0);
    EXPECT_NEAR(layout.content.y, -1166.67, 0.005);
    EXPECT_DOUBLE_EQ(layout.content.width, 1920);
    EXPECT_NEAR(layout.content.height, 3413.33, 0.005);
    EXPECT_EQ(layout.bezel, 0);
    EXPECT_EQ(layout.cornerRadius, 0);
}

// Catches a wrong stage pad, zoom limit or caption band of the camera frame.
TEST(RenderLayout, CameraFrameOfIOSAndMacTakes) {
    const auto output = landscapeOutput(true);
    const auto layout = RenderLayout::decorated(output, Size{1080, 1920}, FrameStyle::device, true, 3);
    const auto ios = renderCameraFrame(output, layout, TargetKind::ios, true);
    // The stage is the content grown on all sides by 2.5 % of the output's short side and the
    // bezel: 27 + 20.04 = 47.04 pixels.
    const double pad = 0.025 * 1080 + layout.bezel;
    EXPECT_EQ(ios.canvas, (Size{1920, 1080}));
    EXPECT_EQ(ios.content, layout.content);
    EXPECT_EQ(ios.stage, Rect(737 - pad, 96 - pad, 445 + 2 * pad, 792 + 2 * pad));
    // Limits the zoom so that a movie pixel covers at most 1.75 output pixels: 1.75 / 0.41225
    // allows a canvas scale of about 4.24.
    EXPECT_DOUBLE_EQ(ios.maxCanvasScale, 1.75 / layout.contentScale);
    EXPECT_FALSE(ios.desktop);
    // The band is 129.6 pixels high, and 0 when there are no cues or the output is undecorated.
    EXPECT_DOUBLE_EQ(ios.captionBand, 0.12 * 1080);
    EXPECT_EQ(renderCameraFrame(output, layout, TargetKind::ios, false).captionBand, 0);
    EXPECT_EQ(renderCameraFrame(landscapeOutput(false), layout, TargetKind::ios, true).captionBand, 0);

    // A small Mac window on a big output may zoom further: 1.6 × the fill, capped at 2.25 ÷ scale.
    const RenderLayout small{Rect(660, 290, 600, 400), 0, 0, 0.5};
    const auto mac = renderCameraFrame(output, small, TargetKind::macos, true);
    EXPECT_TRUE(mac.desktop);
    // The window fills the output at min(3.2, 2.7) = 2.7; 1.6 times that is 4.32, below the cap of
    // 2.25 / 0.5 = 4.5 and above the usual limit of 1.75 / 0.5 = 3.5, so 4.32 holds.
    EXPECT_DOUBLE_EQ(mac.maxCanvasScale,
                     std::max(3.5, std::min(1.6 * std::min(1920.0 / 600, 1080.0 / 400), 4.5)));
}

// Catches outputs and movie sizes that would divide by zero or size arrays in the billions.
TEST(RenderOutput, RefusesAbsurdSizesNamingTheField) {
    struct Case {
        RenderOutput output;
        std::string field;
    };
    // Sides may be 1 to 8192 and the rate 1 to 240; the cases lie outside at either end, and the
    // two calls after the loop sit exactly on the limits.
    const Case refused[] = {
        {{0, 1080, 30}, "width"},     {{8193, 1080, 30}, "width"}, {{1920, -1, 30}, "height"},
        {{1920, 9000, 30}, "height"}, {{1920, 1080, 0}, "fps"},    {{1920, 1080, 241}, "fps"},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.field);
        try {
            c.output.validate();
            ADD_FAILURE() << "accepted";
        } catch (const ToolError& error) {
            EXPECT_EQ(error.code, "bad_request");
            EXPECT_NE(error.hint.find("output's " + c.field), std::string::npos) << error.hint;
        }
    }
    EXPECT_NO_THROW((RenderOutput{8192, 1, 240}.validate()));
    EXPECT_NO_THROW((RenderOutput{1, 8192, 1}.validate()));

    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // Movie sides must be finite, above 0 and at most 16384. NaN needs its own case because each
    // comparison with it is false, so a test for too small or too large alone would let it pass.
    const std::pair<Size, std::string> badMovies[] = {
        {{0, 1920}, "width"},    {{-4, 1920}, "width"},     {{nan, 1920}, "width"},
        {{1080, inf}, "height"}, {{1080, 16385}, "height"}, {{1080, 1e300}, "height"},
    };
    for (const auto& [size, field] : badMovies) {
        SCOPED_TRACE(field);
        try {
            validateVideoSize(size);
            ADD_FAILURE() << "accepted";
        } catch (const ToolError& error) {
            EXPECT_EQ(error.code, "bad_request");
            EXPECT_NE(error.hint.find("video size's " + field), std::string::npos) << error.hint;
        }
    }
    // Sides need not be whole numbers: half a pixel is accepted, and the normalizer below has to
    // cope with it.
    EXPECT_NO_THROW(validateVideoSize(Size{16384, 0.5}));
}

TEST(RenderOutput, PreviewOutputs) {
    EXPECT_EQ(RenderOutput::preview(true), (RenderOutput{720, 1280, 30, true, SafeArea::standard()}));
    EXPECT_EQ(RenderOutput::preview(false), (RenderOutput{1280, 720, 30, true, SafeArea::standard()}));
}

// Catches dividing by a movie dimension below 1 (a tiny or unknown movie) or mixing up the axes.
TEST(RenderNormalizer, ScalesPointsByTheMoviePixels) {
    const RenderNormalizer normalize{3, Size{1170, 2532}};
    // Points become pixels by the scale and then fractions by the movie size: 195 × 3 / 1170 = 0.5
    // and 422 × 3 / 2532 = 0.5.
    EXPECT_EQ(normalize.point(Point{195, 422}), (Point{0.5, 0.5}));
    EXPECT_EQ(normalize.rect(Rect(39, 844, 390, 422)), Rect(0.1, 1.0, 1.0, 0.5));
    // A side below 1 is divided by as if it were 1, so 3 × 2 / 1 gives 6 and a height of 0 does no
    // harm.
    const RenderNormalizer tiny{2, Size{0.5, 0}};
    EXPECT_EQ(tiny.point(Point{3, 4}), (Point{6, 8}));
}

}  // namespace
}  // namespace clipmoor
