// The 4:4:4 conversion against the BT.709 limited-range formula: the primaries' known codes, and every
// pixel of a noisy picture within rounding of the exact value, including the last pixels of rows whose
// width is no multiple of the vector length.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "pictures/FullChroma.h"

namespace clipmoor {
namespace {

// Three full-size planes with no row padding, so each stride equals the width. The members
// initialise in declaration order, which lets cb and cr take their length from y. The zero fill
// marks unwritten pixels, since limited-range luma starts at 16. The view holds raw pointers, so
// the Planes object must outlive it.
struct Planes {
    int width, height;
    std::vector<std::uint8_t> y, cb, cr;
    Planes(int w, int h) : width(w), height(h), y(std::size_t(w) * h, 0), cb(y.size(), 0), cr(y.size(), 0) {}
    pictures::PlanarYUV view() { return {{y.data(), cb.data(), cr.data()}, {width, width, width}}; }
};

struct Exact {
    double y, cb, cr;
};

// Unrounded reference codes. For red, luma is 0.2126 × 255, so y is 16 + 219 × 0.2126 = 62.56,
// which the table below gives as 63. Arguments go red first, while the pixels are stored blue
// first.
Exact exact(int r, int g, int b) {
    const double kr = 0.2126, kb = 0.0722, kg = 1 - kr - kb;
    const double luma = kr * r + kg * g + kb * b;
    return {16 + 219 * luma / 255, 128 + 224 * (b - luma) / (2 * (1 - kb)) / 255,
            128 + 224 * (r - luma) / (2 * (1 - kr)) / 255};
}

TEST(FullChroma, PrimariesGetTheirBT709Codes) {
    struct Case {
        const char* name;
        std::uint8_t b, g, r;
        int y, cb, cr;
    };
    const Case cases[] = {
        {"white", 255, 255, 255, 235, 128, 128}, {"black", 0, 0, 0, 16, 128, 128},
        {"red", 0, 0, 255, 63, 102, 240},        {"green", 0, 255, 0, 173, 42, 26},
        {"blue", 255, 0, 0, 32, 240, 118},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::uint8_t pixel[4] = {c.b, c.g, c.r, 255};
        Planes out(1, 1);
        pictures::bgraToYUV444(ImageView{pixel, 1, 1, 4}, out.view(), 0, 1);
        EXPECT_EQ(out.y[0], c.y);
        EXPECT_EQ(out.cb[0], c.cb);
        EXPECT_EQ(out.cr[0], c.cr);
    }
}

TEST(FullChroma, EveryPixelIsWithinRoundingAndOnlyTheAskedRowsAreWritten) {
    constexpr int width = 37, height = 5, stride = width * 4 + 12;  // padded rows, an odd width
    std::vector<std::uint8_t> picture(std::size_t(stride) * height);
    std::mt19937 random(7);
    for (auto& byte : picture)
        byte = static_cast<std::uint8_t>(random());
    Planes out(width, height);
    // The last two arguments are a first row and a row count: rows 1, 2 and 3 must be filled, and
    // rows 0 and 4 must keep their zeros.
    pictures::bgraToYUV444(ImageView{picture.data(), width, height, stride}, out.view(), 1, 3);
    for (int row = 0; row < height; ++row) {
        for (int x = 0; x < width; ++x) {
            SCOPED_TRACE(::testing::Message() << "row " << row << ", x " << x);
            const std::uint8_t* p = picture.data() + std::size_t(row) * stride + 4 * x;
            const std::size_t at = std::size_t(row) * width + x;
            if (row == 0 || row == 4) {
                EXPECT_EQ(out.y[at] | out.cb[at] | out.cr[at], 0) << "a row outside the range";
                continue;
            }
            const Exact want = exact(p[2], p[1], p[0]);
            // Perfect rounding is off by up to 0.5; the other 0.02 leaves room for inexact
            // coefficients.
            EXPECT_NEAR(out.y[at], want.y, 0.52);
            EXPECT_NEAR(out.cb[at], want.cb, 0.52);
            EXPECT_NEAR(out.cr[at], want.cr, 0.52);
        }
    }
}

}  // namespace
}  // namespace clipmoor
