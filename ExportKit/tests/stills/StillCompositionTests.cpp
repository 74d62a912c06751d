/*
 * Tests how a still is put together, from pure geometry up to finished pixels. The geometry tests
 * pin the rectangles that arrangement and deviceShape return; the pixel tests call compose, then
 * call those same two functions with matching inputs to find where to probe the result. Size,
 * options and layout must therefore agree between the compose call and the geometry calls in a
 * test, or the probes land in the wrong place. The last tests cover headline fitting, icon tiles
 * and the errors for input that cannot be composed.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>

#include "DemoCore/errors/ToolError.h"
#include "ExportKit/stills/StillComposition.h"
#include "ExportKit/stills/StillText.h"
#include "StillFixtures.h"

namespace clipmoor {
namespace {

using namespace stilltest;
using namespace StillComposer;
using Layout = ScreenshotPreset::Layout;
using Kind = Arrangement::Kind;

// Channels run from 0 to 1 and the colour is opaque. The default of options, 0.2, 0.4, 0.6,
// becomes 51, 102, 153 in bytes (0.2 × 255 = 51), which is the background colour the pixel tests
// look for.
Background solidBackground(double r, double g, double b) {
    return Background{"test", "Test", Background::Solid{RGBA{r, g, b, 1}}};
}

Options options(Style style, Device device, std::optional<std::string> headline,
                Background background = solidBackground(0.2, 0.4, 0.6)) {
    return Options{style, std::move(background), std::move(headline), device};
}

// Takes an optional so that a missing rectangle is reported as a failure before it is read.
// ASSERT_TRUE returns from this helper alone, so the calling test carries on with its next case.
// The tolerance absorbs rounding from multiplying the same factors in another order.
void expectRect(const std::optional<Rect>& got, const Rect& want, const std::string& name) {
    ASSERT_TRUE(got) << name;
    EXPECT_NEAR(got->x, want.x, 1e-9) << name;
    EXPECT_NEAR(got->y, want.y, 1e-9) << name;
    EXPECT_NEAR(got->width, want.width, 1e-9) << name;
    EXPECT_NEAR(got->height, want.height, 1e-9) << name;
}

TEST(StillComposerChoice, NamesAndTargets) {
    EXPECT_EQ(styleFromRawValue("marketing"), Style::marketing);
    EXPECT_EQ(styleFromRawValue("raw"), Style::raw);
    // Style names are matched by exact case, unlike the search for a tablet in a device name
    // below, where "my IPAD mini" counts.
    EXPECT_EQ(styleFromRawValue("Raw"), std::nullopt);
    EXPECT_EQ(deviceFromRawValue("tablet"), Device::tablet);
    EXPECT_EQ(deviceFromRawValue("laptop"), std::nullopt);

    struct Case {
        TargetKind kind;
        std::optional<std::string> name;
        Device expected;
    };
    // The target kind is decided before the name: a macOS target stays a window even when its name
    // mentions an iPad. For iOS a missing name falls back to the phone.
    const std::vector<Case> cases = {
        {TargetKind::macos, std::string("iPad Pro"), Device::window},
        {TargetKind::ios, std::string("iPad Pro 13-inch (M4)"), Device::tablet},
        {TargetKind::ios, std::string("my IPAD mini"), Device::tablet},
        {TargetKind::ios, std::string("iPhone 16 Pro"), Device::phone},
        {TargetKind::ios, std::nullopt, Device::phone},
    };
    for (const Case& c : cases) {
        FlowTarget target;
        target.kind = c.kind;
        target.device = c.name;
        EXPECT_EQ(device(target), c.expected) << c.name.value_or("none");
    }
}

TEST(StillComposerArrangement, LayoutPerStillKind) {
    const Size portrait{1179, 2556};
    const Size landscape{2560, 1600};
    struct Case {
        const char* name;
        Layout layout;
        Options opts;
        Size frame;
        int W, H;
        Kind kind;
        std::optional<Rect> text;
        Rect device;
    };
    // The band margin is 0.06 of the canvas's shorter side: 72 for 1200 × 1200, 90 for 1600 ×
    // 1500, and 45.6 for 1270 × 760. The side-by-side arrangement uses 0.08 of the height instead,
    // 60.8 at 760.
    const double m1200 = 0.06 * 1200;
    const double m1500 = 0.06 * 1500;
    const double p760 = 0.08 * 760;
    // In the band arrangement the headline strip ends where the device area starts. On 1200 × 1200
    // that is 240, or 0.2 of the height; the text starts at 0.35 × 72 = 25.2, and the device area
    // is 1200 - 240 - 64.8 = 895.2 high. The cards that are wider than tall use 0.22 instead: 330
    // of 1500, or 167.2 of 760. Without a headline the strip shrinks to the margin. The inset of
    // the raw window, 126, is 0.07 of the height 1800.
    const std::vector<Case> cases = {
        {"raw phone fills", Layout::screen, options(Style::raw, Device::phone, "Hi"), portrait, 1290, 2796,
         Kind::fill, std::nullopt, Rect{0, 0, 1290, 2796}},
        {"raw window is inset, no headline", Layout::screen, options(Style::raw, Device::window, "Hi"),
         landscape, 2880, 1800, Kind::window, std::nullopt, Rect{126, 126, 2880 - 252, 1800 - 252}},
        {"marketing screen band", Layout::screen, options(Style::marketing, Device::phone, "Hi"), portrait,
         1200, 1200, Kind::band, Rect{m1200, 0.35 * m1200, 1200 - 2 * m1200, 240 - 0.35 * m1200},
         Rect{m1200, 240, 1200 - 2 * m1200, 1200 - 240 - 0.9 * m1200}},
        {"portrait frame on a wide card goes beside", Layout::card, options(Style::raw, Device::phone, "Hi"),
         portrait, 1270, 760, Kind::beside, Rect{0.07 * 1270, p760, 0.42 * 1270, 760 - 2 * p760},
         Rect{0.52 * 1270, 0.7 * p760, 0.44 * 1270, 760 - 1.4 * p760}},
        {"beside without a headline", Layout::card, options(Style::raw, Device::phone, ""), portrait, 1270,
         760, Kind::beside, std::nullopt, Rect{p760, 0.7 * p760, 1270 - 2 * p760, 760 - 1.4 * p760}},
        {"square card band", Layout::card, options(Style::raw, Device::phone, "Hi"), portrait, 1200, 1200,
         Kind::band, Rect{m1200, 0.35 * m1200, 1200 - 2 * m1200, 240 - 0.35 * m1200},
         Rect{m1200, 240, 1200 - 2 * m1200, 1200 - 240 - 0.9 * m1200}},
        {"slightly wide card band of 0.22", Layout::card, options(Style::marketing, Device::phone, "Hi"),
         portrait, 1600, 1500, Kind::band, Rect{m1500, 0.35 * m1500, 1600 - 2 * m1500, 330 - 0.35 * m1500},
         Rect{m1500, 330, 1600 - 2 * m1500, 1500 - 330 - 0.9 * m1500}},
        {"landscape frame on a wide card stays in the band", Layout::card,
         options(Style::raw, Device::window, "Hi"), landscape, 1270, 760, Kind::band,
         Rect{45.6, 0.35 * 45.6, 1270 - 91.2, 0.22 * 760 - 0.35 * 45.6},
         Rect{45.6, 0.22 * 760, 1270 - 91.2, 760 - 0.22 * 760 - 0.9 * 45.6}},
        {"empty headline keeps only the margin", Layout::screen, options(Style::marketing, Device::phone, ""),
         portrait, 1200, 1200, Kind::band, std::nullopt,
         Rect{m1200, m1200, 1200 - 2 * m1200, 1200 - m1200 - 0.9 * m1200}},
        {"a space is a headline", Layout::screen, options(Style::marketing, Device::phone, " "), portrait,
         1200, 1200, Kind::band, Rect{m1200, 0.35 * m1200, 1200 - 2 * m1200, 240 - 0.35 * m1200},
         Rect{m1200, 240, 1200 - 2 * m1200, 1200 - 240 - 0.9 * m1200}},
    };
    for (const Case& c : cases) {
        const Arrangement got = arrangement(c.frame, c.layout, c.opts, c.W, c.H);
        EXPECT_EQ(got.kind, c.kind) << c.name;
        // Checked in both directions: a text area that appears where none is expected fails here,
        // since the rectangle comparison below is skipped in that case.
        EXPECT_EQ(got.text.has_value(), c.text.has_value()) << c.name;
        if (c.text)
            expectRect(got.text, *c.text, c.name);
        expectRect(got.device, c.device, c.name);
    }
}

// The frame is much narrower than the area for its height, so the height is the side that limits
// the fit for all three devices. A change to the frame or area that makes the width the limit
// would break the checks on height.
TEST(StillComposerDevice, ShapeKeepsTheFrameAspectInsideTheArea) {
    const Size frame{1179, 2556};
    const Rect area{100, 200, 1000, 1500};
    for (const Device d : {Device::phone, Device::tablet, Device::window}) {
        const DeviceShape shape = deviceShape(frame, d, area);
        // The bezel is a share of the screen's width, not of the area's. A window has none, so its
        // screen takes the full height of the area.
        const double b = d == Device::phone ? 0.035 : d == Device::tablet ? 0.04 : 0;
        EXPECT_NEAR(shape.screen.width / shape.screen.height, frame.width / frame.height, 1e-9);
        EXPECT_NEAR(shape.bezel, shape.screen.width * b, 1e-9);
        // Fitted by height (the area is wider than the device), centred across.
        EXPECT_NEAR(shape.outer.height, area.height, 1e-9);
        EXPECT_NEAR(shape.outer.x + shape.outer.width / 2, area.x + area.width / 2, 1e-9);
        EXPECT_EQ(shape.cameraPill.has_value(), d == Device::phone);
    }
    const DeviceShape phone = deviceShape(frame, Device::phone, area);
    // With a screen 600 wide the screen radius is 72, the bezel 21 and the outer radius 93. Adding
    // the bezel to the inner radius gives both arcs the same centre, which keeps the bezel equally
    // thick around the corner.
    EXPECT_NEAR(phone.screenRadius, 0.12 * phone.screen.width, 1e-9);
    EXPECT_NEAR(phone.outerRadius, phone.bezel + phone.screenRadius, 1e-9);
    // The pill's offsets and its height are taken from the screen's width, even the vertical ones,
    // so a taller frame does not stretch it. It starts at 0.35 and is 0.3 wide, which puts its
    // middle at 0.5, the centre of the screen.
    expectRect(phone.cameraPill,
               Rect{phone.screen.x + 0.35 * phone.screen.width, phone.screen.y + 0.028 * phone.screen.width,
                    0.3 * phone.screen.width, 0.088 * phone.screen.width},
               "pill");
}

TEST(StillComposerPixels, RawScreenIsTheFrameAspectFilledOnBlack) {
    // 100 × 100 on 200 × 100: doubled, the top and bottom 50 rows cut off. The frame's first 30 rows
    // are green, so the still's first 10 rows are.
    Bitmap frame = solid(100, 100, {200, 30, 30});
    paintRows(frame, 0, 30, {30, 200, 30});
    const ScreenshotPreset preset = ScreenshotPreset::iphone69();
    // The headline is passed on purpose: a raw phone still has no text area, so it must not reach
    // the pixels.
    const Bitmap still =
        compose(frame.view(), std::nullopt, preset, 200, 100, options(Style::raw, Device::phone, "ignored"));
    ASSERT_EQ(still.width(), 200);
    EXPECT_TRUE(near(at(still, 100, 5), {30, 200, 30}));
    // The high-quality filter rings for a few pixels at the edge; probe beyond that.
    EXPECT_TRUE(near(at(still, 0, 5), {30, 200, 30}));
    // Row 15 is five rows past the colour change at row 10, clear of the ringing. The probes at
    // columns 0 and 199 and on the last row also show that the frame reaches those edges with no
    // bars.
    EXPECT_TRUE(near(at(still, 199, 15), {200, 30, 30}));
    EXPECT_TRUE(near(at(still, 100, 99), {200, 30, 30}));
}

TEST(StillComposerPixels, MarketingPhoneBodyScreenPillAndMargins) {
    const Colour orange{240, 140, 20};
    const Colour background{51, 102, 153};
    const Colour body{18, 18, 20};
    const Bitmap frame = solid(300, 650, orange);
    // The empty headline removes the text strip, so no letters can fall on a probe point.
    const Options opts = options(Style::marketing, Device::phone, "");
    const int W = 1000, H = 1400;
    const Bitmap still = compose(frame.view(), std::nullopt, ScreenshotPreset::iphone69(), W, H, opts);
    // Uses the same frame size, options and canvas size as the compose call, so these rectangles
    // say where the drawn parts should be. The layout is given by hand here and has to match that
    // of the preset.
    const Arrangement arranged = arrangement(Size{300, 650}, Layout::screen, opts, W, H);
    const DeviceShape shape = deviceShape(Size{300, 650}, Device::phone, arranged.device);
    const Rect& S = shape.screen;
    const Rect& O = shape.outer;
    EXPECT_TRUE(near(at(still, S.x + S.width / 2, S.y + S.height / 2), orange));
    // Just inside and just outside the screen's left edge at mid height: frame, then bezel.
    EXPECT_TRUE(near(at(still, S.x + 2, S.y + S.height / 2), orange));
    EXPECT_TRUE(near(at(still, S.x - 3, S.y + S.height / 2), body));
    // The body's edge, and the background in the margins (the shadow falls below, not above).
    EXPECT_TRUE(near(at(still, O.x + shape.bezel / 2, O.y + O.height / 2), body, 6));
    EXPECT_TRUE(near(at(still, 5, 5), background));
    // The probe sits at 0.7 of the gap between the canvas top and the body, nearer the body than
    // the canvas edge. The tolerance is a little wider than at the corner to leave room for a
    // faint trace of shadow.
    EXPECT_TRUE(near(at(still, O.x + O.width / 2, O.y - 0.3 * (O.y)), background, 4));
    // The shadow darkens the background just below the body.
    EXPECT_LT(luma(at(still, O.x + O.width / 2, O.y + O.height + 3)), luma(background) - 0.02);
    // The camera pill: black on the screen, the frame just below it.
    const Rect& pill = *shape.cameraPill;
    // The pill is opaque black, darker than the body colour 18, 18, 20, so it is compared with
    // pure black and not with body.
    EXPECT_TRUE(near(at(still, pill.x + pill.width / 2, pill.y + pill.height / 2), {0, 0, 0}));
    EXPECT_TRUE(near(at(still, pill.x + pill.width / 2, pill.y + pill.height + 3), orange));
    EXPECT_TRUE(near(at(still, pill.x - 3, pill.y + pill.height / 2), orange));
    // Rounded screen corners: the screen's corner pixel is bezel, not frame.
    // Rounded corners: on the diagonal of the screen's corner, half a bezel beyond the screen's arc, is
    // body; beyond the body's arc, background.
    const double r = shape.screenRadius;
    const double e = shape.bezel;
    // Measures from the centre of the corner arc, which is r in from the screen's left and top
    // edges. A step of a given distance at 45 degrees moves distance / √2 along each axis, so a
    // distance of r lands exactly on the screen's arc. The body's arc shares this centre and lies
    // at r + e, which is why r + e / 2 is the middle of the bezel and r + e + 4 is outside the
    // body.
    const auto onDiagonal = [&](double distance) {
        return at(still, S.x + r - distance / std::sqrt(2.0), S.y + r - distance / std::sqrt(2.0));
    };
    EXPECT_TRUE(near(onDiagonal(r - 3), orange));
    EXPECT_TRUE(near(onDiagonal(r + e / 2), body, 6));
    EXPECT_GT(luma(onDiagonal(r + e + 4)), luma(body) + 0.1);  // background under the shadow
}

TEST(StillComposerPixels, RawWindowHasBackgroundInsetAndHairline) {
    const Colour frameColour{250, 250, 250};
    const Colour background{51, 102, 153};
    const Bitmap frame = solid(1600, 1000, frameColour);
    const Options opts = options(Style::raw, Device::window, "Never drawn");
    const Bitmap still = compose(frame.view(), std::nullopt, ScreenshotPreset::mac2880(), 1440, 900, opts);
    // For a height of 900 the inset is 63, leaving an area of 1314 × 774. The frame's aspect of
    // 1.6 gives a width of 1238.4 at that height, which fits inside 1314, so the height decides
    // the size and the window's top edge is at 63.
    const double inset = 0.07 * 900;
    const DeviceShape shape =
        deviceShape(Size{1600, 1000}, Device::window, Rect{inset, inset, 1440 - 2 * inset, 900 - 2 * inset});
    EXPECT_NEAR(shape.screen.height, 900 - 2 * inset, 1e-9);  // no bezel: fitted by height
    EXPECT_TRUE(near(at(still, 720, 450), frameColour));
    // Above the window (and its shadow) only the background: no headline.
    for (double y = 2; y < shape.screen.y - 40; y += 3)
        EXPECT_TRUE(near(at(still, 720, y), background)) << y;
    // The hairline darkens the pixel row just outside the window's top edge.
    EXPECT_LT(luma(at(still, 720, shape.screen.y - 0.5)), luma(background) - 0.04);
}

TEST(StillComposerPixels, CardIgnoresTheStyle) {
    const Bitmap frame = solid(400, 800, {200, 60, 90});
    // Both stills share the frame, headline, background and size and differ in style alone, so a
    // differing byte can come from nothing else.
    const ScreenshotPreset preset = ScreenshotPreset::named("producthunt_gallery");
    const Bitmap raw =
        compose(frame.view(), std::nullopt, preset, 1270, 760, options(Style::raw, Device::phone, "Ship it"));
    const Bitmap marketing = compose(frame.view(), std::nullopt, preset, 1270, 760,
                                     options(Style::marketing, Device::phone, "Ship it"));
    // The heights must agree before the loop, because it reads the same row number from both
    // bitmaps.
    ASSERT_EQ(raw.view().height, marketing.view().height);
    // Compares row by row, 4 bytes for each of the 1270 pixels, so bytes that may follow a row in
    // memory play no part.
    for (int y = 0; y < raw.height(); ++y)
        ASSERT_EQ(std::memcmp(raw.row(y), marketing.row(y), 4 * 1270), 0) << y;
}

TEST(StillComposerPixels, BlurredBackgroundIsTheEnlargedFrameDarkened) {
    // Left half blue, right half red: the background keeps the sides, darker, and blends them only
    // around the middle.
    Bitmap frame = solid(400, 300, {30, 60, 220});
    const Bitmap red = solid(200, 300, {220, 40, 30});
    // Overwrites columns 200 to 399 of the frame. The offset and the length are both 4 × 200
    // bytes: the first skips the blue half, the second covers the red half.
    for (int y = 0; y < 300; ++y)
        std::memcpy(frame.row(y) + 4 * 200, red.row(y), 4 * 200);
    // No headline is given, so the strip above the window shows background alone and the middle
    // probe at row 4 cannot hit text.
    const Options opts = options(Style::marketing, Device::window, std::nullopt,
                                 Background{"blurred", "Blurred", Background::Blurred{}});
    const Bitmap still =
        compose(frame.view(), std::nullopt, ScreenshotPreset::named("og_image"), 1200, 630, opts);
    // The side probes are 4 pixels from the left and right edges, within the margin of 0.06 × 630
    // = 37.8, so they read background and not the sharp frame in the window.
    const Colour left = at(still, 4, 315);
    const Colour right = at(still, 1195, 315);
    const Colour middle = at(still, 600, 4);
    EXPECT_GT(left.blue, left.red + 100);
    EXPECT_GT(right.red, right.blue + 100);
    // The hue checks above would also pass for an undarkened background; these require it to be at
    // least 0.1 darker than the colour it came from.
    EXPECT_LT(luma(left), luma({30, 60, 220}) - 0.1);
    EXPECT_LT(luma(right), luma({220, 40, 30}) - 0.1);
    EXPECT_GT(middle.red, 40);  // the two sides meet, blurred
    EXPECT_GT(middle.blue, 40);
}

TEST(StillComposerHeadline, ColourFollowsTheBackgroundAndTooLongDrawsNothing) {
    const Bitmap frame = solid(300, 650, {120, 120, 120});
    const ScreenshotPreset preset = ScreenshotPreset::iphone69();
    const int W = 1000, H = 1400;
    struct Case {
        const char* name;
        Background background;
        bool darkText;
    };
    // The frame is mid grey, so a blurred background made from it cannot pass for white text.
    // Likewise the dark solid is far from the bright limit and the light solid far from the dark
    // one, which leaves the letters as the source of the extreme value.
    const std::vector<Case> cases = {
        {"light solid gives dark text", solidBackground(0.95, 0.95, 0.92), true},
        {"dark solid gives white text", solidBackground(0.1, 0.1, 0.2), false},
        {"blurred gives white text", Background{"blur", "Blur", Background::Blurred{}}, false},
    };
    for (const Case& c : cases) {
        const Options opts = options(Style::marketing, Device::phone, "Plan trips in seconds", c.background);
        const Bitmap still = compose(frame.view(), std::nullopt, preset, W, H, opts);
        // The text area is set because this headline is not empty; with an empty one the optional
        // would hold nothing to dereference.
        const Rect T = *arrangement(Size{300, 650}, Layout::screen, opts, W, H).text;
        // Start at the opposite extremes, so the first sample replaces both. The scan takes every
        // second pixel in both directions, which is enough because it needs just one sample inside
        // a letter.
        double darkest = 1, brightest = 0;
        for (int y = static_cast<int>(T.y); y < T.y + T.height; y += 2)
            for (int x = static_cast<int>(T.x); x < T.x + T.width; x += 2) {
                darkest = std::min(darkest, luma(at(still, x, y)));
                brightest = std::max(brightest, luma(at(still, x, y)));
            }
        if (c.darkText)
            EXPECT_LT(darkest, 0.2) << c.name;
        else
            EXPECT_GT(brightest, 0.9) << c.name;
    }
    EXPECT_EQ(headlineColor(solidBackground(0.95, 0.95, 0.92)), (RGBA{0.07, 0.07, 0.09, 1}));

    // The start size is the smaller of 0.42 × the area's height and k × its width.
    const Rect area{0, 0, 1000, 200};
    // 0.42 × 200 = 84 and 0.09 × 1000 = 90, so the height is the limit here. A short word needs no
    // shrinking and keeps that start size.
    EXPECT_NEAR(*headlineSize("Short", area, 0.09, true), 84, 1e-9);
    // Too long for three lines at any size above 8: no text, and the band stays empty.
    std::string essay;
    // Builds 720 characters, far more than three lines hold in an area 300 wide and 40 high, even
    // at the smallest sizes.
    for (int i = 0; i < 120; ++i)
        essay += "words ";
    EXPECT_EQ(headlineSize(essay, Rect{0, 0, 300, 40}, 0.09, true), std::nullopt);
    const Options opts = options(Style::marketing, Device::phone, essay, solidBackground(0.2, 0.4, 0.6));
    const Bitmap still = compose(frame.view(), std::nullopt, preset, 600, 600, opts);
    const Arrangement arranged = arrangement(Size{300, 650}, Layout::screen, opts, 600, 600);
    // arrangement reserves the strip because a headline was given, without measuring whether it
    // fits: 0.2 × 600 = 120. Text that is too long therefore leaves an empty strip and does not
    // move the device up.
    EXPECT_NEAR(arranged.device.y, 120, 1e-9);
    // Stops at row 109, some rows short of the device area at 120, so the scan covers the strip
    // without reaching the body.
    for (int y = 2; y < 110; y += 3)
        for (int x = 2; x < 598; x += 5)
            ASSERT_TRUE(near(at(still, x, y), {51, 102, 153})) << x << "," << y;
}

TEST(StillComposerHeadline, FittedSizeSetsAtMostAboutThreeLines) {
    // The start size here would be the smaller of 0.42 × 300 = 126 and 0.09 × 600 = 54. At 54 this
    // sentence does not fit, so the search has to go below the start size.
    const Rect area{0, 0, 600, 300};
    const std::string text =
        "Track every habit, see your streaks grow, share your progress with friends and never miss a day "
        "again";
    const std::optional<double> size = headlineSize(text, area, 0.09, true);
    ASSERT_TRUE(size);
    EXPECT_LT(*size, 0.09 * 600);  // had to shrink
    // Measures the text again at the size found and with the width it was fitted to. The colour
    // plays no part in measuring, so an empty RGBA will do.
    const std::optional<Size> set = suggestedSize(headlineText(text, RGBA{}, true, *size), area.width);
    ASSERT_TRUE(set);
    EXPECT_LE(set->height, area.height);
    // Allows 1.25 × the size for a line, more than the 1.12 between lines, plus one unit for
    // rounding. That keeps three lines inside the limit while a fourth would exceed it: 1.12 × 4 =
    // 4.48 against 3.75.
    EXPECT_LE(set->height, 3 * 1.25 * *size + 1);
    // Lines sit 1.12 × the size apart.
    const auto one = suggestedSize(headlineText("Line", RGBA{}, true, 40), 1000);
    const auto two = suggestedSize(headlineText("Line\nLine", RGBA{}, true, 40), 1000);
    ASSERT_TRUE(one && two);
    EXPECT_NEAR(two->height - one->height, 1.12 * 40, 0.5);
}

TEST(StillComposerCompose, IconTilesAndRefusals) {
    const Bitmap frame = solid(100, 200, {10, 10, 10});
    const Bitmap icon = solid(64, 64, {20, 180, 90});
    const ScreenshotPreset thumbnail = ScreenshotPreset::named("producthunt_thumbnail");
    const Options opts = options(Style::marketing, Device::phone, "Ignored");
    // A frame and a headline are passed too, and neither may show. The icon is scaled from 64 to
    // 240 and must cover the corners as well as the centre, with no margin or rounding.
    const Bitmap tile = compose(frame.view(), icon.view(), thumbnail, 240, 240, opts);
    for (const auto& [x, y] : std::vector<std::pair<int, int>>{{0, 0}, {120, 120}, {239, 239}, {0, 239}})
        EXPECT_TRUE(near(at(tile, x, y), {20, 180, 90})) << x << "," << y;

    // A missing icon is something the caller can put right, so it is a bad_request that names the
    // preset and the ways out. The two refusals below carry the code internal.
    EXPECT_EQ(
        errorOf([&] { compose(frame.view(), std::nullopt, thumbnail, 240, 240, opts); }),
        "bad_request: producthunt_thumbnail needs the app icon: pass `icon` (a PNG) or prepare an app with "
        "an icon.");
    // An icon does not stand in for a missing frame in a preset that shows the frame.
    EXPECT_EQ(errorOf([&] {
                  compose(std::nullopt, icon.view(), ScreenshotPreset::named("og_image"), 1200, 630, opts);
              }),
              "internal: No frame to compose.");
    // The frame is valid here, so the zero width is what is refused, with both sides named in the
    // message.
    EXPECT_EQ(errorOf([&] {
                  compose(frame.view(), std::nullopt, ScreenshotPreset::named("og_image"), 0, 630, opts);
              }),
              "internal: Could not create a 0x630 bitmap.");
}

}  // namespace
}  // namespace clipmoor
