#include <gtest/gtest.h>

#include <cmath>
#include <thread>
#include <vector>

#include "RenderCore/PangoTextSetter.h"

namespace clipmoor {
namespace {

TextStyle bold(double size) {
    return TextStyle{FontFamily::system, CaptionWeight::bold, size, TextAlignment::center, 0};
}

class PangoTextSetterTest : public ::testing::Test {
  protected:
    // The font packages are part of the build's packages: missing fonts are a failure, not a skip.
    void SetUp() override { ASSERT_TRUE(setter.ready()) << "the bundled fonts are not installed"; }
    double width(std::string_view text, const TextStyle& style = bold(32)) const {
        return setter.measure(text, style, 10000).value_or(Size{-1, -1}).width;
    }

    PangoTextSetter setter;
};

// Catches captions read as markup: "<b>x</b>" would shrink to a bold "x", "a & b" would fail to parse.
TEST_F(PangoTextSetterTest, TextIsMeasuredLiterallyNeverAsMarkup) {
    const double tagged = width("<b>x</b>");
    EXPECT_NEAR(tagged, width("<b>") + width("x") + width("</b>"), 2.0);
    EXPECT_GT(tagged, 4 * width("x"));
    const double ampersand = width("a & b");
    EXPECT_GT(ampersand, width("a  b"));
    EXPECT_GT(width("&amp;"), width("&") * 3);
}

// Catches hinted or rounded metrics (sizes would not scale with the font) and a weight that is ignored.
TEST_F(PangoTextSetterTest, SizesScaleWithTheFontAndWeightsDiffer) {
    const double at20 = width("Sign in to continue", bold(20));
    const double at40 = width("Sign in to continue", bold(40));
    EXPECT_NEAR(at40, 2 * at20, 0.5);
    TextStyle regular = bold(40);
    regular.weight = CaptionWeight::regular;
    TextStyle heavy = bold(40);
    heavy.weight = CaptionWeight::heavy;
    EXPECT_LT(width("Sign in to continue", regular), at40);
    EXPECT_GT(width("Sign in to continue", heavy), at40);
    // The system font is Inter, not the DejaVu Sans that stands in for Helvetica.
    TextStyle helvetica = bold(40);
    helvetica.family = FontFamily::helvetica;
    EXPECT_GT(std::abs(width("Sign in to continue", helvetica) - at40), 1.0);
    TextStyle mono = bold(40);
    mono.family = FontFamily::monospaced;
    EXPECT_NEAR(width("iiii", mono), width("MMMM", mono), 0.01);
}

// Catches a wrap width that is ignored, or a width that reports the wrap width instead of the widest line.
TEST_F(PangoTextSetterTest, WrapsAtWordsWithinTheWidth) {
    const std::string text = "Tap the plus button to add your first habit";
    const auto oneLine = setter.measure(text, bold(32), 10000).value();
    const auto wrapped = setter.measure(text, bold(32), 300).value();
    EXPECT_LE(wrapped.width, 300);
    EXPECT_GE(wrapped.height, 3 * oneLine.height - 1);
    TextStyle spaced = bold(32);
    spaced.lineHeightMultiple = 2;
    EXPECT_GT(setter.measure(text, spaced, 300)->height, wrapped.height * 1.5);
    // A single word wider than the wrap width breaks inside the word.
    EXPECT_LE(setter.measure("Supercalifragilisticexpialidocious", bold(32), 100)->width, 100);
}

// Catches a crash or warning storm on empty, invalid or absurd input.
TEST_F(PangoTextSetterTest, EdgesOfTheInput) {
    EXPECT_EQ(setter.measure("", bold(32), 100), (Size{0, 0}));
    const std::string invalid = std::string("ok\xff\xfe", 4) + std::string(1, '\0') + "end";
    const auto measured = setter.measure(invalid, bold(32), 10000);
    ASSERT_TRUE(measured);
    EXPECT_GT(measured->width, width("okend"));
    EXPECT_FALSE(setter.measure("x", bold(0), 100));
    EXPECT_FALSE(setter.measure("x", bold(std::nan("")), 100));
    EXPECT_FALSE(setter.measure("x", bold(32), 0));
    EXPECT_TRUE(setter.measure("x", bold(32), 1e300));
    // Characters Inter lacks come from the fallback font rather than vanishing.
    EXPECT_GT(width("\u2620\u2620\u2620"), width("\u2620"));
}

// Catches one font map shared between threads: pango maps are not thread-safe, and every thread must
// measure exactly what the others do.
TEST_F(PangoTextSetterTest, ThreadsMeasureTheSame) {
    const auto expected = setter.measure("Welcome back, Anna", bold(28), 400).value();
    std::vector<std::thread> threads;
    std::vector<std::optional<Size>> results(6);
    for (std::size_t i = 0; i < results.size(); ++i) {
        threads.emplace_back([&, i] {
            for (int round = 0; round < 20; ++round)
                results[i] = setter.measure("Welcome back, Anna", bold(28), 400);
        });
    }
    for (auto& thread : threads)
        thread.join();
    for (const auto& result : results)
        EXPECT_EQ(result, expected);
}

// Catches the machine's own fonts leaking in: without its font files the setter sets nothing.
TEST(PangoTextSetter, WithoutItsFontsNothingIsSet) {
    const PangoTextSetter missing(FontFiles{{"/nonexistent/Font.otf"}});
    EXPECT_FALSE(missing.ready());
    EXPECT_FALSE(missing.measure("text", bold(32), 100));
}

}  // namespace
}  // namespace clipmoor
