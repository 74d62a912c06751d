#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <random>
#include <vector>

#include "DemoCore/geometry/FrameDiff.h"

using clipmoor::PixelFormat;
using clipmoor::PixelView;
namespace FrameDiff = clipmoor::FrameDiff;

namespace {

constexpr std::size_t side = FrameDiff::side;
constexpr std::uint8_t paddingByte = 0xA5;

// Blue, green, red, alpha.
using BGRA = std::array<std::uint8_t, 4>;

// An image with its own bytes; the padding after each row holds a byte no pixel uses, so that reading
// it shows in the thumbnail.
struct TestImage {
    std::vector<std::uint8_t> bytes;
    PixelView view;
};

TestImage bgraImage(std::size_t width, std::size_t height, std::size_t bytesPerRow,
                    const std::function<BGRA(std::size_t, std::size_t)>& pixel) {
    TestImage image;
    image.bytes.assign(bytesPerRow * height, paddingByte);
    for (std::size_t y = 0; y < height; ++y) {
        for (std::size_t x = 0; x < width; ++x) {
            std::copy_n(pixel(x, y).begin(), 4, image.bytes.begin() + y * bytesPerRow + 4 * x);
        }
    }
    image.view = {width, height, bytesPerRow, PixelFormat::bgra8Premultiplied, image.bytes};
    return image;
}

TestImage greyImage(std::size_t width, std::size_t height, std::size_t bytesPerRow,
                    const std::function<std::uint8_t(std::size_t, std::size_t)>& pixel) {
    TestImage image;
    image.bytes.assign(bytesPerRow * height, paddingByte);
    for (std::size_t y = 0; y < height; ++y) {
        for (std::size_t x = 0; x < width; ++x) {
            image.bytes[y * bytesPerRow + x] = pixel(x, y);
        }
    }
    image.view = {width, height, bytesPerRow, PixelFormat::grey8, image.bytes};
    return image;
}

TestImage uniform(std::size_t width, std::size_t height, BGRA colour) {
    return bgraImage(width, height, width * 4, [colour](std::size_t, std::size_t) { return colour; });
}

// The thumbnail worked out the plain way: for every thumbnail pixel, every source pixel weighted by
// the area of it that the thumbnail pixel covers, in floating point.
FrameDiff::Thumbnail referenceThumbnail(const PixelView& image) {
    const double cellWidth = static_cast<double>(image.width) / side;
    const double cellHeight = static_cast<double>(image.height) / side;
    FrameDiff::Thumbnail result{};
    for (std::size_t ty = 0; ty < side; ++ty) {
        for (std::size_t tx = 0; tx < side; ++tx) {
            const double x0 = tx * cellWidth, x1 = x0 + cellWidth, y0 = ty * cellHeight, y1 = y0 + cellHeight;
            double sum = 0;
            for (std::size_t y = 0; y < image.height; ++y) {
                const double dy = std::min<double>(y + 1, y1) - std::max<double>(y, y0);
                for (std::size_t x = 0; x < image.width && dy > 0; ++x) {
                    const double dx = std::min<double>(x + 1, x1) - std::max<double>(x, x0);
                    if (dx <= 0) {
                        continue;
                    }
                    const std::uint8_t* p = image.bytes.data() + y * image.bytesPerRow + 4 * x;
                    sum += dx * dy * (0.114 * p[0] + 0.587 * p[1] + 0.299 * p[2]);
                }
            }
            result[ty * side + tx] = static_cast<std::uint8_t>(std::lround(sum / (cellWidth * cellHeight)));
        }
    }
    return result;
}

std::size_t countOf(const FrameDiff::Thumbnail& thumbnail, std::uint8_t value) {
    return static_cast<std::size_t>(std::count(thumbnail.begin(), thumbnail.end(), value));
}

}  // namespace

// Catches wrong luma weights, channel order (RGB read as BGR), truncation instead of rounding, alpha
// mixed into the grey, and a one-pixel image that is not stretched over the whole square.
TEST(FrameDiff, UniformImageGivesItsLumaEverywhere) {
    struct Case {
        const char* name;
        BGRA colour;
        std::uint8_t grey;
    };
    const Case cases[] = {
        {"black", {0, 0, 0, 255}, 0},
        {"white", {255, 255, 255, 255}, 255},
        {"red", {0, 0, 255, 255}, 76},       // 76.245
        {"green", {0, 255, 0, 255}, 150},    // 149.685 rounds up
        {"blue", {255, 0, 0, 255}, 29},      // 29.07
        {"mixed", {10, 200, 30, 255}, 128},  // 127.51
        {"half-transparent grey", {100, 100, 100, 128}, 100},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const auto& [width, height] : {std::pair{1u, 1u}, std::pair{64u, 64u}, std::pair{333u, 77u}}) {
            SCOPED_TRACE(::testing::Message() << width << "x" << height);
            const auto thumbnail = FrameDiff::thumbnail(uniform(width, height, c.colour).view);
            ASSERT_TRUE(thumbnail.has_value());
            EXPECT_EQ(countOf(*thumbnail, c.grey), side * side);
        }
    }
}

// Catches a boundary smeared by interpolation where the two halves meet on the thumbnail grid.
TEST(FrameDiff, HalfBlackHalfWhiteSplitsAtTheMiddleColumn) {
    const auto image = bgraImage(100, 50, 400, [](std::size_t x, std::size_t) {
        return x < 50 ? BGRA{0, 0, 0, 255} : BGRA{255, 255, 255, 255};
    });
    const auto thumbnail = FrameDiff::thumbnail(image.view);
    ASSERT_TRUE(thumbnail.has_value());
    for (std::size_t y = 0; y < side; ++y) {
        for (std::size_t x = 0; x < side; ++x) {
            ASSERT_EQ((*thumbnail)[y * side + x], x < 32 ? 0 : 255) << x << "," << y;
        }
    }
}

// Catches nearest-neighbour sampling or an average over whole source pixels: the thumbnail pixel that
// straddles the edge gets the exact share of each side's area. Three source columns (black, black,
// white) over 64 cells: cell 42 spans source x 2.625 to 3.0 - 2/3 black, 1/3 white.
TEST(FrameDiff, AveragesTheExactAreaAtAnEdge) {
    const auto columns = greyImage(3, 5, 3, [](std::size_t x, std::size_t) { return x == 2 ? 255 : 0; });
    const auto rows = greyImage(5, 3, 8, [](std::size_t, std::size_t y) { return y == 2 ? 255 : 0; });
    const auto byColumns = FrameDiff::thumbnail(columns.view);
    const auto byRows = FrameDiff::thumbnail(rows.view);
    ASSERT_TRUE(byColumns.has_value());
    ASSERT_TRUE(byRows.has_value());
    for (std::size_t y = 0; y < side; ++y) {
        for (std::size_t x = 0; x < side; ++x) {
            const int expected = x < 42 ? 0 : x == 42 ? 85 : 255;
            ASSERT_EQ((*byColumns)[y * side + x], expected) << x << "," << y;
            ASSERT_EQ((*byRows)[x * side + y], expected) << x << "," << y;
        }
    }
}

// Catches rows addressed by width * 4 instead of bytes per row, padding read as pixels, and wrong
// weights at uneven cell edges, on odd sizes both smaller and larger than the thumbnail.
TEST(FrameDiff, OddSizesWithPaddedRowsMatchTheAreaAverage) {
    std::mt19937 random(20240611);
    std::uniform_int_distribution<int> byte(0, 255);
    struct Case {
        std::size_t width, height, padding;
    };
    for (const Case c : {Case{67, 45, 12}, Case{1001, 3, 4}, Case{5, 131, 3}, Case{63, 65, 1}}) {
        SCOPED_TRACE(::testing::Message() << c.width << "x" << c.height << " +" << c.padding);
        std::vector<BGRA> pixels(c.width * c.height);
        for (auto& p : pixels) {
            p = {static_cast<std::uint8_t>(byte(random)), static_cast<std::uint8_t>(byte(random)),
                 static_cast<std::uint8_t>(byte(random)), 255};
        }
        const auto at = [&](std::size_t x, std::size_t y) { return pixels[y * c.width + x]; };
        const auto padded = bgraImage(c.width, c.height, c.width * 4 + c.padding, at);
        const auto packed = bgraImage(c.width, c.height, c.width * 4, at);
        const auto fromPadded = FrameDiff::thumbnail(padded.view);
        const auto fromPacked = FrameDiff::thumbnail(packed.view);
        ASSERT_TRUE(fromPadded.has_value());
        ASSERT_TRUE(fromPacked.has_value());
        EXPECT_EQ(*fromPadded, *fromPacked);
        EXPECT_EQ(*fromPacked, referenceThumbnail(packed.view));
    }
}

// Catches reads past the caller's bytes and images accepted with sizes that cannot be true.
TEST(FrameDiff, InvalidImagesHaveNoThumbnail) {
    const std::vector<std::uint8_t> bytes(4 * 10 * 10, 0);
    const std::span<const std::uint8_t> all(bytes);
    struct Case {
        const char* name;
        PixelView image;
    };
    const Case cases[] = {
        {"zero width", {0, 10, 40, PixelFormat::bgra8Premultiplied, all}},
        {"zero height", {10, 0, 40, PixelFormat::bgra8Premultiplied, all}},
        {"no format", {10, 10, 40, PixelFormat::invalid, all}},
        {"rows shorter than their pixels", {10, 10, 39, PixelFormat::bgra8Premultiplied, all}},
        {"one byte short", {10, 10, 40, PixelFormat::bgra8Premultiplied, all.first(399)}},
        {"no bytes", {10, 10, 40, PixelFormat::bgra8Premultiplied, {}}},
        {"row stride overflows",
         {10, 3, std::numeric_limits<std::size_t>::max() / 2, PixelFormat::grey8, all}},
        {"side too large",
         {std::size_t{1} << 21, 1, std::size_t{4} << 21, PixelFormat::bgra8Premultiplied, all}},
        {"default view", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(FrameDiff::thumbnail(c.image).has_value());
    }
    // The last row needs no padding after its pixels.
    const std::vector<std::uint8_t> padded(44 * 9 + 40, 0);
    EXPECT_TRUE(FrameDiff::thumbnail({10, 10, 44, PixelFormat::bgra8Premultiplied, padded}));
}

// Catches a measure that is not 0 for equal pictures and 1 for opposite ones, and a failure to make a
// thumbnail reported as a change.
TEST(FrameDiff, ChangedFractionOfImages) {
    const auto black = uniform(120, 90, {0, 0, 0, 255});
    const auto white = uniform(37, 250, {255, 255, 255, 255});
    const auto halfWhite = bgraImage(80, 60, 320, [](std::size_t, std::size_t y) {
        return y < 30 ? BGRA{0, 0, 0, 255} : BGRA{255, 255, 255, 255};
    });
    EXPECT_EQ(FrameDiff::changedFraction(black.view, black.view), 0.0);
    EXPECT_EQ(FrameDiff::changedFraction(black.view, white.view), 1.0);
    EXPECT_EQ(FrameDiff::changedFraction(white.view, black.view), 1.0);
    EXPECT_EQ(FrameDiff::changedFraction(black.view, halfWhite.view), 0.5);
    EXPECT_EQ(FrameDiff::changedFraction(black.view, PixelView{}), 0.0);
    EXPECT_EQ(FrameDiff::changedFraction(PixelView{}, white.view), 0.0);
}

// Catches an off-by-one threshold (>= instead of >), a difference taken without its sign, and buffers
// of unequal length compared anyway.
TEST(FrameDiff, ChangedFractionOfThumbnails) {
    const std::vector<std::uint8_t> base(side * side, 100);
    const auto shifted = [&](int by, std::size_t count) {
        std::vector<std::uint8_t> out = base;
        for (std::size_t i = 0; i < count; ++i) {
            out[i] = static_cast<std::uint8_t>(100 + by);
        }
        return out;
    };
    struct Case {
        const char* name;
        std::vector<std::uint8_t> a, b;
        double expected;
    };
    const Case cases[] = {
        {"equal", base, base, 0.0},
        {"24 everywhere", base, shifted(24, base.size()), 0.0},
        {"25 everywhere", base, shifted(25, base.size()), 1.0},
        {"-25 everywhere", base, shifted(-25, base.size()), 1.0},
        {"25 in half", base, shifted(25, base.size() / 2), 0.5},
        {"25 in a quarter, 24 elsewhere", shifted(24, base.size()), shifted(-1, base.size() / 4), 0.25},
        {"short buffers", {0, 255, 0}, {0, 0, 0}, 1.0 / 3},
        {"lengths differ", base, std::vector<std::uint8_t>(side * side - 1, 255), 0.0},
        {"first empty", {}, {}, 0.0},
        {"first empty, second not", {}, {255}, 0.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FrameDiff::changedFraction(std::span<const std::uint8_t>(c.a),
                                             std::span<const std::uint8_t>(c.b)),
                  c.expected);
    }
}
