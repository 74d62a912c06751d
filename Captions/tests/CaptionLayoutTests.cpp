#include <gtest/gtest.h>

#include "Captions/CaptionLayout.h"

namespace clipmoor {
namespace {

// Catches a wrong default safe area.
TEST(CaptionLayout, DefaultSafeArea) {
    EXPECT_EQ(SafeArea::standard(), (SafeArea{0.05, 0.08, 0.05, 0.05}));
}

// Catches rounding toward even or truncation of the font size, and the wrong side chosen.
TEST(CaptionLayout, FontSizeAndTextWidth) {
    const CaptionLayout layout{SafeArea::standard(), 0.045, 0.9};
    EXPECT_EQ(layout.fontSize(1280, 720), 32);  // 32.4
    EXPECT_EQ(layout.fontSize(720, 1280), 32);
    EXPECT_EQ((CaptionLayout{SafeArea::standard(), 0.5, 0.9}).fontSize(65, 100), 33);  // 32.5
    EXPECT_EQ((CaptionLayout{SafeArea::standard(), 0.034, 0.9}).fontSize(1920, 1080), 37);
    EXPECT_NEAR(layout.maxTextWidth(1280), 1036.8, 1e-9);
}

// Catches a box not centred within the safe width, or not sitting on the bottom safe line.
TEST(CaptionLayout, BoxPosition) {
    const CaptionLayout layout{SafeArea::standard(), 0.045, 0.9};
    // Bottom: 720 * 0.92 - 40 = 622.4; x centred in the 1152-wide safe width starting at 64.
    EXPECT_EQ(layout.frame(400, 40, false, 1280, 720, 0), Rect(440, 622, 400, 40));
    EXPECT_EQ(layout.frame(401, 40, false, 1280, 720, 0), Rect(440, 622, 401, 40));  // 439.5 away from zero
    EXPECT_EQ(layout.frame(400, 40, true, 1280, 720, 0), Rect(440, 36, 400, 40));
    EXPECT_EQ(layout.frame(400, 40, true, 1280, 720, 100.4), Rect(440, 100, 400, 40));
    const CaptionLayout lopsided{SafeArea{0.1, 0.1, 0.2, 0}, 0.045, 0.9};
    EXPECT_EQ(lopsided.frame(100, 10, false, 1000, 500, 0), Rect(550, 440, 100, 10));
}

}  // namespace
}  // namespace clipmoor
