#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "PixelTestSupport.h"
#include "RenderCore/Pixels.h"

namespace clipmoor {
namespace {

using pixels::MutableImageView;
using pixels::PixelRect;
using testing::psnr;
using testing::testPattern;
using testing::throughImageMagick;

std::string number(double v) {
    std::string s = std::to_string(v);
    return s.substr(0, s.find_last_not_of('0') + 1);
}

// A blur that differs from a true Gaussian (box widths, edge handling, rounding) falls below 40 dB
// against ImageMagick's.
TEST(PixelsTests, GaussianBlurMatchesImageMagick) {
    const Bitmap source = testPattern(240, 160);
    // Up to sigma 12 the blur runs at full size, from there on a reduced copy (by 2, from 16 by 4).
    for (const double sigma : {0.8, 1.2, 2.5, 4.0, 9.0, 12.0, 24.0, 43.2}) {
        SCOPED_TRACE("sigma " + number(sigma));
        Bitmap ours = source;
        pixels::gaussianBlur(MutableImageView::of(ours), sigma);
        // ImageMagick's separable true Gaussian, fast enough for the large sigmas.
        const Bitmap reference =
            throughImageMagick(source, {"-blur", "0x" + number(sigma)}, source.width(), source.height());
        EXPECT_GE(psnr(ours.view(), reference.view()), 40.0);
    }
}

// Edges: a clamped image keeps a flat picture flat to its border; a transparent edge lets a shape's
// alpha spread without losing or gaining any of it.
TEST(PixelsTests, BlurEdgesExtendOrFadeOut) {
    Bitmap flat = testing::uniform(50, 40, 10, 120, 200, 255);
    pixels::gaussianBlur(MutableImageView::of(flat), 6);
    EXPECT_EQ(psnr(flat.view(), testing::uniform(50, 40, 10, 120, 200, 255).view()), INFINITY);

    // A shadow's shape, blurred at full size and on the reduced copy.
    for (const double sigma : {8.0, 24.0}) {
        SCOPED_TRACE("sigma " + number(sigma));
        const int side = 40 + 6 * static_cast<int>(sigma);
        const int square = 40;
        const int at = (side - square) / 2;
        Bitmap shape(side, side);
        pixels::fill(MutableImageView::of(shape), {at, at, square, square}, {0, 0, 0, 255});
        pixels::gaussianBlur(MutableImageView::of(shape), sigma, pixels::Edge::transparent);
        double alpha = 0;
        for (int y = 0; y < shape.height(); ++y)
            for (int x = 0; x < shape.width(); ++x)
                alpha += shape.row(y)[4 * x + 3];
        EXPECT_NEAR(alpha, square * square * 255.0, square * square * 255.0 * 0.02);
        EXPECT_EQ(shape.row(0)[3], 0);
        // Half the alpha at the square's edge, when the square is large against sigma.
        if (sigma < 10) {
            EXPECT_GT(shape.row(side / 2)[4 * at + 3], 100);
            EXPECT_LT(shape.row(side / 2)[4 * at + 3], 150);
        }
    }
}

// Reducing and enlarging agree with ImageMagick's triangle filter; a nearest-pixel or aliasing
// resampler falls far below.
TEST(PixelsTests, ResizeMatchesImageMagick) {
    const Bitmap source = testPattern(200, 150);
    struct Case {
        int width, height;
        double minimum;
    };
    for (const Case c : {Case{400, 300, 38}, Case{517, 233, 38}, Case{100, 75, 38}, Case{37, 61, 35}}) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        const Bitmap ours = pixels::resized(source.view(), c.width, c.height);
        const Bitmap reference =
            throughImageMagick(source,
                               {"-filter", "Triangle", "-resize",
                                std::to_string(c.width) + "x" + std::to_string(c.height) + "!"},
                               c.width, c.height);
        EXPECT_GE(psnr(ours.view(), reference.view()), c.minimum);
    }
}

// A linear ramp stays exactly linear under magnification, so a zoom into a window (the camera's)
// can be checked pixel by pixel; only pixels whose centres fall in the target are written.
TEST(PixelsTests, ResampleMapsWindowOntoTarget) {
    Bitmap ramp(256, 8);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 256; ++x) {
            std::uint8_t* p = ramp.row(y) + 4 * x;
            p[0] = p[1] = p[2] = static_cast<std::uint8_t>(x), p[3] = 255;
        }
    Bitmap zoomed = testing::uniform(200, 8, 1, 2, 3, 4);
    MutableImageView out = MutableImageView::of(zoomed);
    // Source x 64..128 onto destination x 10..138: scale 2.
    pixels::resample(ramp.view(), Rect(64, 0, 64, 8), out, Rect(10, 0, 128, 8));
    for (int x = 10; x < 138; ++x) {
        const double expected = 64 + (x - 10 + 0.5) / 2 - 0.5;
        EXPECT_NEAR(zoomed.row(4)[4 * x], expected, 0.51) << x;
    }
    EXPECT_EQ(zoomed.row(4)[4 * 9], 1);
    EXPECT_EQ(zoomed.row(4)[4 * 138], 1);

    // Laid over with half opacity: opaque white over opaque black gives mid-grey, alpha stays opaque.
    Bitmap black = testing::uniform(10, 10, 0, 0, 0, 255);
    const Bitmap white = testing::uniform(5, 5, 255, 255, 255, 255);
    pixels::resample(white.view(), Rect(0, 0, 5, 5), MutableImageView::of(black), Rect(-20, -20, 100, 100),
                     pixels::Blend::over, 0.5);
    EXPECT_NEAR(black.row(5)[20], 128, 1);
    EXPECT_EQ(black.row(5)[23], 255);
}

// The colour controls on known colours, in straight colour, alpha kept and still premultiplied.
TEST(PixelsTests, ColorControlsOnKnownColours) {
    struct Case {
        const char* name;
        pixels::ColorControls controls;
        pixels::Pixel in;
        pixels::Pixel expected;
    };
    const Case cases[] = {
        {"darken mid-grey", {-0.18, 1, 1}, {128, 128, 128, 255}, {82, 82, 82, 255}},
        {"no saturation gives luma", {0, 0, 1}, {0, 0, 255, 255}, {54, 54, 54, 255}},
        {"more saturation pushes away from luma", {0, 1.15, 1}, {100, 150, 200, 255}, {91, 149, 206, 255}},
        {"contrast about mid-grey", {0, 1, 2}, {64, 128, 192, 255}, {0, 128, 255, 255}},
        {"half-transparent pixel stays premultiplied", {-0.18, 1, 1}, {64, 64, 64, 128}, {41, 41, 41, 128}},
        {"transparent stays transparent", {0.5, 1, 1}, {0, 0, 0, 0}, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bitmap b(1, 1);
        std::copy_n(&c.in.b, 4, b.data());
        pixels::colorControls(MutableImageView::of(b), c.controls);
        EXPECT_NEAR(b.data()[0], c.expected.b, 1);
        EXPECT_NEAR(b.data()[1], c.expected.g, 1);
        EXPECT_NEAR(b.data()[2], c.expected.r, 1);
        EXPECT_EQ(b.data()[3], c.expected.a);
    }
}

// Sharpening leaves flat areas alone and steepens an edge (overshoot on both sides), never pushing a
// colour above its alpha.
TEST(PixelsTests, SharpenSteepensEdgesOnly) {
    Bitmap edge = testing::uniform(40, 10, 60, 60, 60, 255);
    pixels::fill(MutableImageView::of(edge), {20, 0, 20, 10}, {200, 200, 200, 255});
    const Bitmap before = edge;
    pixels::sharpenLuminance(MutableImageView::of(edge), 0.4, 1.2);
    EXPECT_EQ(edge.row(5)[4 * 2], 60);
    EXPECT_EQ(edge.row(5)[4 * 37], 200);
    EXPECT_LT(edge.row(5)[4 * 19], 60);
    EXPECT_GT(edge.row(5)[4 * 20], 200);

    Bitmap half = testing::uniform(20, 4, 20, 20, 20, 128);
    pixels::fill(MutableImageView::of(half), {10, 0, 10, 4}, {128, 128, 128, 128});
    pixels::sharpenLuminance(MutableImageView::of(half), 0.4, 1.2);
    for (int x = 0; x < 20; ++x)
        EXPECT_LE(half.row(2)[4 * x], 128);

    Bitmap unchanged = before;
    pixels::sharpenLuminance(MutableImageView::of(unchanged), 0, 1.2);
    EXPECT_EQ(psnr(unchanged.view(), before.view()), INFINITY);
}

// Mosaic cells line up on the given origin, each is the average of its pixels inside the box, and
// nothing outside the box changes.
TEST(PixelsTests, PixellateAveragesCellsInsideTheBox) {
    Bitmap image(30, 30);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 30; ++x) {
            std::uint8_t* p = image.row(y) + 4 * x;
            p[0] = p[1] = p[2] = static_cast<std::uint8_t>(x * 8), p[3] = 255;
        }
    const Bitmap before = image;
    const PixelRect box{5, 5, 17, 10};
    // Cells of 4 from x = 5 and from the box's bottom edge, y = 15.
    pixels::pixellate(MutableImageView::of(image), box, 4, 5, 15);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 30; ++x) {
            const bool inside = x >= 5 && x < 22 && y >= 5 && y < 15;
            if (!inside) {
                ASSERT_EQ(image.row(y)[4 * x], before.row(y)[4 * x]) << x << "," << y;
                continue;
            }
            const int cellStart = 5 + (x - 5) / 4 * 4;
            const int cellEnd = std::min(22, cellStart + 4);
            const double mean = 8 * (cellStart + cellEnd - 1) / 2.0;
            ASSERT_NEAR(image.row(y)[4 * x], mean, 0.5) << x << "," << y;
        }
    // Rows: the cell edge sits at y = 15 - 4k, so y 11..14 share a cell and 7..10 another.
    EXPECT_EQ(image.row(11)[4 * 6 + 3], 255);

    EXPECT_EQ(pixels::areaAverage(before.view(), {0, 0, 2, 1}), (pixels::Pixel{4, 4, 4, 255}));
    EXPECT_EQ(pixels::areaAverage(before.view(), {40, 40, 5, 5}), pixels::Pixel{});
}

// Kernels share nothing: run at once on many threads they give what they give one at a time, and an
// absurd sigma is bounded instead of asking for memory without end.
TEST(PixelsTests, KernelsRunAtOnceOnManyThreads) {
    const Bitmap source = testPattern(320, 180);
    const auto work = [&source](Bitmap& image) {
        image = source;
        const MutableImageView view = MutableImageView::of(image);
        pixels::gaussianBlur(view.sub({0, 0, 160, 180}), 30);
        pixels::gaussianBlur(view.sub({160, 0, 160, 180}), 2);
        pixels::sharpenLuminance(view, 0.4, 1.2);
        pixels::pixellate(view, {20, 20, 100, 100}, 12, 20, 120);
        pixels::colorControls(view, {-0.18, 1.15, 0.9});
        Bitmap zoomed(320, 180);
        pixels::resample(image.view(), Rect(80, 45, 160, 90), MutableImageView::of(zoomed),
                         Rect(0, 0, 320, 180));
        image = zoomed;
    };
    Bitmap expected;
    work(expected);
    std::vector<Bitmap> results(8);
    {
        std::vector<std::jthread> threads;
        for (Bitmap& result : results)
            threads.emplace_back([&work, &result] {
                for (int i = 0; i < 5; ++i)
                    work(result);
            });
    }
    for (const Bitmap& result : results)
        EXPECT_EQ(psnr(result.view(), expected.view()), INFINITY);

    Bitmap small = testPattern(40, 30);
    pixels::gaussianBlur(MutableImageView::of(small), 1e12);
    pixels::gaussianBlur(MutableImageView::of(small), std::nan(""));
}

TEST(PixelsTests, RectanglesRoundOutwardAndClip) {
    EXPECT_EQ(pixels::enclosing(Rect(1.2, 2.8, 3.1, 0.1)), (PixelRect{1, 2, 4, 1}));
    EXPECT_EQ(pixels::enclosing(Rect(1, 1, 0, 5)), PixelRect{});
    EXPECT_EQ(pixels::intersection({-5, -5, 10, 10}, {0, 0, 3, 20}), (PixelRect{0, 0, 3, 5}));
    EXPECT_EQ(pixels::intersection({0, 0, 2, 2}, {2, 0, 2, 2}), PixelRect{});
    EXPECT_EQ(pixels::unpremultiplied({64, 0, 128, 128}), (pixels::Pixel{128, 0, 255, 128}));
    EXPECT_EQ(pixels::pixelFromRGBA(1, 0.5, 0, 0.5), (pixels::Pixel{0, 64, 128, 128}));
}

}  // namespace
}  // namespace clipmoor
