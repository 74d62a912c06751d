#include <gtest/gtest.h>

#include <set>
#include <string>
#include <tuple>

#include "PixelTestSupport.h"
#include "PlanTestSupport.h"
#include "RenderCore/Redactor.h"
#include "RenderCore/RenderPlan.h"

namespace clipmoor {
namespace {

using pixels::MutableImageView;
using pixels::PixelRect;
using Style = RedactRegion::Style;

Redactor::Region region(Rect rect, Style style, std::optional<double> fromMs = std::nullopt,
                        std::optional<double> toMs = std::nullopt) {
    return {rect, fromMs, toMs, style};
}

// Noise: every pixel differs from its neighbours, so any leaked source pixel shows.
Bitmap noise(int width, int height) {
    Bitmap out(width, height);
    std::uint32_t state = 12345;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            std::uint8_t* p = out.row(y) + 4 * x;
            for (int c = 0; c < 3; ++c) {
                state = state * 1664525u + 1013904223u;
                p[c] = static_cast<std::uint8_t>(state >> 24);
            }
            p[3] = 255;
        }
    return out;
}

bool samePixel(const Bitmap& a, const Bitmap& b, int x, int y) {
    return std::equal(a.row(y) + 4 * x, a.row(y) + 4 * x + 4, b.row(y) + 4 * x);
}

// Pixels of `box` that still hold their source value.
int leakedPixels(const Bitmap& redacted, const Bitmap& source, const PixelRect& box) {
    int leaked = 0;
    for (int y = box.y; y < box.maxY(); ++y)
        for (int x = box.x; x < box.maxX(); ++x)
            leaked += samePixel(redacted, source, x, y);
    return leaked;
}

int changedOutside(const Bitmap& redacted, const Bitmap& source, const PixelRect& box) {
    int changed = 0;
    for (int y = 0; y < source.height(); ++y)
        for (int x = 0; x < source.width(); ++x)
            if (x < box.x || x >= box.maxX() || y < box.y || y >= box.maxY())
                changed += !samePixel(redacted, source, x, y);
    return changed;
}

std::set<std::tuple<int, int, int>> coloursIn(const Bitmap& image, const PixelRect& box) {
    std::set<std::tuple<int, int, int>> colours;
    for (int y = box.y; y < box.maxY(); ++y)
        for (int x = box.x; x < box.maxX(); ++x)
            colours.insert({image.row(y)[4 * x], image.row(y)[4 * x + 1], image.row(y)[4 * x + 2]});
    return colours;
}

TEST(RedactorPixelsTests, BoxesRoundOutwardAndClipToTheImage) {
    struct Case {
        const char* name;
        Rect rect;
        std::optional<PixelRect> expected;
    };
    const Case cases[] = {
        {"inside, rounded outwards", Rect(0.101, 0.2, 0.3, 0.105), PixelRect{20, 20, 61, 11}},
        {"crossing the right edge is cut there", Rect(0.9, 0.5, 0.5, 0.1), PixelRect{180, 50, 20, 10}},
        {"wholly outside is none", Rect(1.2, 0.1, 0.1, 0.1), std::nullopt},
        {"no height is none", Rect(0.1, 0.1, 0.1, 0), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Redactor::pixelRect(region(c.rect, Style::blur), 200, 100), c.expected);
    }
}

// Each style changes every pixel of its box that could give the source away and nothing outside;
// the cells and sizes follow the box's shorter side.
TEST(RedactorPixelsTests, EachStyleHidesOnlyItsBox) {
    const Bitmap source = noise(240, 160);
    const Rect rect(40.0 / 240, 30.0 / 160, 120.0 / 240, 60.0 / 160);
    const PixelRect box{40, 30, 120, 60};
    for (const Style style : {Style::blur, Style::pixelate, Style::solid}) {
        SCOPED_TRACE(static_cast<int>(style));
        Bitmap image = source;
        Redactor::apply({region(rect, style)}, MutableImageView::of(image), 0, 0);
        EXPECT_EQ(changedOutside(image, source, box), 0);
        EXPECT_LT(leakedPixels(image, source, box), 10);
        const auto colours = coloursIn(image, box);
        if (style == Style::solid) {
            EXPECT_EQ(colours.size(), 1u);
        } else if (style == Style::pixelate) {
            // Side 60: cells of 12, lined up on the bottom-left corner: 10 × 5 cells.
            EXPECT_EQ(colours.size(), 50u);
            EXPECT_EQ(coloursIn(image, {40, 78, 12, 12}).size(), 1u);
            EXPECT_EQ(coloursIn(image, {40, 77, 12, 2}).size(), 2u);
        } else {
            // A blurred mosaic: neighbours differ by little.
            int steep = 0;
            for (int x = box.x + 1; x < box.maxX(); ++x)
                steep += std::abs(image.row(60)[4 * x + 1] - image.row(60)[4 * x - 3]) > 8;
            EXPECT_EQ(steep, 0);
        }
    }
}

// A thin box takes the smallest cells: 8 × 200 pixels pixelates with 10-pixel cells.
TEST(RedactorPixelsTests, ThinBoxUsesTheSmallestCell) {
    Bitmap image = noise(300, 20);
    Redactor::apply({region(Rect(50.0 / 300, 6.0 / 20, 200.0 / 300, 8.0 / 20), Style::pixelate)},
                    MutableImageView::of(image), 0, 0);
    EXPECT_EQ(coloursIn(image, {50, 6, 200, 8}).size(), 20u);
}

// A still is redacted at the region's last millisecond and handed back untouched (the same pixels,
// not a copy) one millisecond later.
TEST(RedactorPixelsTests, StillsFollowTheRegionsTimes) {
    const Bitmap source = noise(64, 64);
    const std::vector<Redactor::Region> regions = {region(Rect(0, 0, 0.5, 0.5), Style::solid, 1000, 5000)};
    const Bitmap atEnd = Redactor::redact(source, regions, 5000);
    EXPECT_EQ(leakedPixels(atEnd, source, {0, 0, 32, 32}), 0);
    Bitmap later = source;
    const std::uint8_t* bytes = later.data();
    const Bitmap untouched = Redactor::redact(std::move(later), regions, 5001);
    EXPECT_EQ(untouched.data(), bytes);
    EXPECT_EQ(testing::psnr(untouched.view(), source.view()), INFINITY);
    const Bitmap before = Redactor::redact(source, regions, 999);
    EXPECT_EQ(testing::psnr(before.view(), source.view()), INFINITY);
}

// Overlapping regions apply in list order: the second averages what the first left.
TEST(RedactorPixelsTests, OverlappingRegionsApplyInOrder) {
    Bitmap image = testing::uniform(100, 10, 0, 0, 0, 255);
    pixels::fill(MutableImageView::of(image), {50, 0, 50, 10}, {200, 200, 200, 255});
    const std::vector<Redactor::Region> regions = {region(Rect(0.5, 0, 0.5, 1), Style::solid),
                                                   region(Rect(0.25, 0, 0.5, 1), Style::solid)};
    // Second box: 25 black columns and 25 of 200 → 100 everywhere in x 25..75.
    Redactor::apply(regions, MutableImageView::of(image), 0, 0);
    EXPECT_EQ(image.row(5)[4 * 30], 100);
    EXPECT_EQ(image.row(5)[4 * 80], 200);
}

// When the blur or mosaic cannot run, the box still gets hidden: a solid fill of its average, never
// the source.
TEST(RedactorPixelsTests, KernelFailureGivesTheSolidFill) {
    const Bitmap source = noise(120, 80);
    const PixelRect box{30, 20, 60, 40};
    const Rect rect(0.25, 0.25, 0.5, 0.5);
    Bitmap solid = source;
    Redactor::apply({region(rect, Style::solid)}, MutableImageView::of(solid), 0, 0);
    for (const Style style : {Style::blur, Style::pixelate}) {
        SCOPED_TRACE(static_cast<int>(style));
        Bitmap image = source;
        {
            Redactor::ScopedKernelFailure failing;
            Redactor::apply({region(rect, style)}, MutableImageView::of(image), 0, 0);
        }
        EXPECT_EQ(coloursIn(image, box).size(), 1u);
        EXPECT_EQ(testing::psnr(image.view(), solid.view()), INFINITY);
    }
}

// On video the window reaches one output frame either side of the frame's time.
TEST(RedactorPixelsTests, FramesHideRegionsOneFrameEarlyAndLate) {
    RenderPlan plan;
    plan.output.fps = 25;  // 40 ms frames
    plan.timeline = testing::identityTimeline(10000);
    plan.redactions = {region(Rect(0, 0, 1, 1), Style::solid, 2000, 3000)};
    const Bitmap source = noise(16, 16);
    struct Case {
        double outMs;
        bool hidden;
    };
    for (const Case c :
         {Case{1959, false}, Case{1960, true}, Case{2500, true}, Case{3040, true}, Case{3041, false}}) {
        SCOPED_TRACE(c.outMs);
        Bitmap frame = source;
        Redactor::applyFrame(plan, MutableImageView::of(frame), c.outMs);
        EXPECT_EQ(leakedPixels(frame, source, {0, 0, 16, 16}) == 0, c.hidden);
    }
}

}  // namespace
}  // namespace clipmoor
