/*
 * Checks the conversion of a single BGRA picture into a luma grid, without any decoder. The
 * pictures are built in memory with known bytes, so the expected luma can be worked out by hand
 * and compared almost exactly. The last tests cover input that can't be converted and the row
 * count on its own.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "FocusEngine/LumaConversion.h"

namespace clipmoor {
namespace {

// BGRA rows of the given colours (blue, green, red), opaque.
struct Picture {
    std::size_t width, height;
    std::vector<std::uint8_t> bytes;

    // Another format only relabels the same BGRA bytes, which is enough to test that it is
    // refused.
    PixelView view(PixelFormat format = PixelFormat::bgra8Premultiplied) const {
        return PixelView{width, height, width * 4, format, bytes};
    }
};

Picture filled(std::size_t width, std::size_t height, std::uint8_t b, std::uint8_t g, std::uint8_t r) {
    Picture p{width, height, {}};
    for (std::size_t i = 0; i < width * height; ++i)
        p.bytes.insert(p.bytes.end(), {b, g, r, 255});
    return p;
}

TEST(LumaFrameTests, LumaRuleOnWhiteAndRed) {
    // 8 columns over 64 × 32 make cells of 8 × 8 px and so 4 rows. The last argument is the time,
    // which is passed through unchanged.
    const auto white = FrameSampler::lumaFrame(filled(64, 32, 255, 255, 255).view(), 8, 40);
    ASSERT_TRUE(white);
    EXPECT_EQ(white->tMs, 40);
    EXPECT_EQ(white->columns, 8);
    EXPECT_EQ(white->rows, 4);
    for (float v : white->values)
        EXPECT_NEAR(v, 255, 1e-3);
    const auto red = FrameSampler::lumaFrame(filled(64, 32, 0, 0, 255).view(), 8, 0);
    ASSERT_TRUE(red);
    for (float v : red->values)
        EXPECT_NEAR(v, 54.213, 1e-3);
}

TEST(LumaFrameTests, CellsAverageTheAreaTheyCover) {
    // Columns of black and white pixels; three cells over four pixels cover fractions of them.
    Picture stripes{4, 2, {}};
    // Both rows are alike, so only the horizontal weights affect the result. Each cell is 4 / 3 px
    // wide, and the three come to 63.75, 127.5 and 191.25.
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x) {
            const std::uint8_t v = x % 2 ? 255 : 0;
            stripes.bytes.insert(stripes.bytes.end(), {v, v, v, 255});
        }
    const auto frame = FrameSampler::lumaFrame(stripes.view(), 3, 0);
    ASSERT_TRUE(frame);
    ASSERT_EQ(frame->rows, 2);                                   // 2 × 3 / 4 = 1.5 rounds away from zero
    EXPECT_NEAR(frame->values[0], 255 / 3.0 / (4 / 3.0), 1e-3);  // 0 and a third of 255
    EXPECT_NEAR(frame->values[1], (2 / 3.0) * 255 / (4 / 3.0), 1e-3);  // two thirds of each
    EXPECT_NEAR(frame->values[2], 255 / (4 / 3.0), 1e-3);              // a third of 0, then 255
}

// Bad input gives an empty result here and no exception, even for 0 columns, which
// FrameSampler::sample answers with std::invalid_argument.
TEST(LumaFrameTests, UnreadablePicturesGiveNothing) {
    const Picture p = filled(4, 4, 1, 2, 3);
    EXPECT_FALSE(FrameSampler::lumaFrame(p.view(PixelFormat::grey8), 2, 0));
    EXPECT_FALSE(FrameSampler::lumaFrame(p.view(), 0, 0));
    EXPECT_FALSE(FrameSampler::lumaFrame(PixelView{4, 4, 16, PixelFormat::bgra8Premultiplied, {}}, 2, 0));
    EXPECT_FALSE(FrameSampler::lumaFrame(PixelView{4, 4, 8, PixelFormat::bgra8Premultiplied, p.bytes}, 2, 0))
        << "rows shorter than the width";
    EXPECT_FALSE(FrameSampler::lumaFrame(PixelView{0, 4, 0, PixelFormat::bgra8Premultiplied, p.bytes}, 2, 0));
}

// 120 × 1080 / 1920 = 67.5 rounds up to 68. A very flat picture still gets one row, though 1000 ×
// 1 works out at 0.12, while a width or column count of 0 gives 0 rows.
TEST(LumaFrameTests, GridRowsKeepTheAspect) {
    struct Case {
        int width, height, columns, rows;
    } cases[] = {{1170, 2532, 120, 260}, {1920, 1080, 120, 68}, {1920, 1080, 60, 34},
                 {1000, 1, 120, 1},      {0, 100, 120, 0},      {100, 100, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.width << "x" << c.height << " at " << c.columns);
        EXPECT_EQ(FrameSampler::gridRows(c.width, c.height, c.columns), c.rows);
    }
}

}  // namespace
}  // namespace clipmoor
