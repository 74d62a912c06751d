/*
 * Pins how a caption style given as text becomes a look, and when it is refused. Most tests go
 * through CaptionLook::fromStyle, where the preset fills the gaps and contrast is judged after the
 * fields are read. Tests that need a look with poor contrast call the constructor instead, because
 * it does not judge contrast. Refusals are compared as whole strings, so any change of wording,
 * value order or rounding in the messages has to be made here too.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Captions/CaptionLook.h"
#include "DemoCore/errors/ToolError.h"

namespace clipmoor {
namespace {

// The end of the contrast message, the same for each ratio. It carries its own full stop, so
// contrastMessage adds nothing after it.
const std::string advice =
    "so captions would be hard to read. Use light text (#FFFFFF) on a dark background (#000000B8), dark text "
    "(#111111) on a light opaque one (#FFFFFF), or omit the colours.";

// Takes the ratio as text so that the rounding to one decimal is checked as well: 1.49 must be
// printed as 1.5 and 2.82 as 2.8.
std::string contrastMessage(const char* ratio) {
    return std::string("Caption text and background contrast is ") + ratio + ":1, below 3:1, " + advice;
}

// The refusal of a style: a bad_request with only its hint set.
ToolError refusal(const CaptionStyle& style) {
    try {
        CaptionLook::fromStyle(style);
    } catch (const ToolError& error) {
        return error;
    }
    // ADD_FAILURE marks the test failed but does not leave the function, so an empty error is
    // returned and the caller's own comparisons still run.
    ADD_FAILURE() << "style was accepted";
    return ToolError();
}

// Compares with a tolerance because results such as 1 - 0.72 have no exact binary form.
void expectColor(const CaptionColor& actual, double r, double g, double b, double a) {
    EXPECT_NEAR(actual.red, r, 1e-12);
    EXPECT_NEAR(actual.green, g, 1e-12);
    EXPECT_NEAR(actual.blue, b, 1e-12);
    EXPECT_NEAR(actual.alpha, a, 1e-12);
}

// Catches raw values or case order differing from what messages and the editor list.
TEST(CaptionLook, EnumerationsAndScales) {
    // Each list is joined into one string with a space after every value, so a single comparison
    // covers spelling, order and number of values.
    std::string presets, positions, sizes, weights;
    for (auto v : allCaptionPresets)
        presets += std::string(json::toString(v)) + " ";
    for (auto v : allCaptionPositions)
        positions += std::string(json::toString(v)) + " ";
    for (auto v : allCaptionSizes)
        sizes += std::string(json::toString(v)) + " ";
    for (auto v : allCaptionWeights)
        weights += std::string(json::toString(v)) + " ";
    EXPECT_EQ(presets, "pill plain bold lower_third ");
    EXPECT_EQ(positions, "auto top center bottom ");
    EXPECT_EQ(sizes, "s m l xl ");
    EXPECT_EQ(weights, "regular medium semibold bold heavy ");
    EXPECT_EQ(fontScale(CaptionSize::s), 0.8);
    EXPECT_EQ(fontScale(CaptionSize::m), 1.0);
    EXPECT_EQ(fontScale(CaptionSize::l), 1.25);
    EXPECT_EQ(fontScale(CaptionSize::xl), 1.55);
    // The missing weight is filled in by the constructor from the preset, which is why the bold
    // preset reads back as heavy below.
    const CaptionLook boldXL(CaptionPreset::bold, CaptionPosition::top, CaptionSize::xl, std::nullopt,
                             CaptionColor::white(), std::nullopt);
    EXPECT_EQ(boldXL.weight, CaptionWeight::heavy);
    EXPECT_EQ(boldXL.presetScale(), 1.3);
    // The preset scale times the size scale: 1.3 * 1.55 = 2.015.
    EXPECT_NEAR(boldXL.fontScale(), 2.015, 1e-12);
    EXPECT_EQ(CaptionLook::standard().fontScale(), 1.0);
    EXPECT_EQ(CaptionLook::minimumContrast, 3.0);
}

TEST(CaptionColor, NamedColours) {
    expectColor(CaptionColor::white(), 1, 1, 1, 1);
    expectColor(CaptionColor::shade(), 0, 0, 0, 0.72);
    expectColor(CaptionColor::panel(), 0.06, 0.07, 0.09, 0.82);
    expectColor(CaptionColor::accent(), 0.2, 0.52, 1.0, 1.0);
    const CaptionLook look = CaptionLook::standard();
    EXPECT_EQ(look.preset, CaptionPreset::pill);
    EXPECT_EQ(look.position, CaptionPosition::automatic);
    EXPECT_EQ(look.size, CaptionSize::m);
    EXPECT_EQ(look.weight, CaptionWeight::bold);
    EXPECT_EQ(look.text, CaptionColor::white());
    EXPECT_EQ(look.background, CaptionColor::shade());
}

// Catches a lenient number parser (signs, 0x, stray characters) and wrong lengths being read.
TEST(CaptionColor, Hex) {
    struct Case {
        const char* text;
        std::optional<std::array<int, 4>> bytes;
    };
    // Three digits are doubled one by one, so f0a becomes ff, 00, aa, that is 255, 0, 170. Alpha
    // is 255 unless eight digits are given. Spaces and tabs around the text are dropped, but a
    // newline is not, and at most one # is removed. "+12345" and "0x1234" have a valid length of
    // six, so only a check of each character refuses them; the same holds for "#ÿÿÿ", whose
    // letters take six bytes in UTF-8.
    const Case cases[] = {
        {"#FFFFFF", std::array{255, 255, 255, 255}},
        {"f0a", std::array{255, 0, 170, 255}},
        {" #abc ", std::array{170, 187, 204, 255}},
        {"\t#00000080\t", std::array{0, 0, 0, 128}},
        {"12345678", std::array{0x12, 0x34, 0x56, 0x78}},
        {"#abcd", std::nullopt},
        {"##123456", std::nullopt},
        {"#12345G", std::nullopt},
        {"+12345", std::nullopt},
        {"0x1234", std::nullopt},
        {"# 123456", std::nullopt},
        {"", std::nullopt},
        {"#", std::nullopt},
        {"\n#123456", std::nullopt},
        {"#1234567", std::nullopt},
        {"#ÿÿÿ", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const auto color = CaptionColor::fromHex(c.text);
        // Must be an ASSERT: it ends the test on a mismatch, so past the check below both the
        // colour and the expected bytes hold a value.
        ASSERT_EQ(color.has_value(), c.bytes.has_value());
        if (!color)
            continue;
        const auto& b = *c.bytes;
        // Bytes are scaled by 255, not 256, so 255 gives exactly 1 and 128 gives about 0.502.
        expectColor(*color, b[0] / 255.0, b[1] / 255.0, b[2] / 255.0, b[3] / 255.0);
    }
}

// Catches a wrong linearisation, a contrast ratio upside down, or compositing that ignores alpha.
TEST(CaptionColor, LuminanceContrastAndCompositing) {
    EXPECT_NEAR(CaptionColor::white().luminance(), 1, 1e-12);
    EXPECT_NEAR((CaptionColor{0, 0, 0, 1}).luminance(), 0, 1e-12);
    EXPECT_NEAR((CaptionColor{1, 0, 0, 1}).luminance(), 0.2126, 1e-12);
    // 0.03928 is the last value on the linear part of the sRGB curve. The power formula gives a
    // result smaller by less than 0.000001 there, which the tolerance of 1e-12 still tells apart,
    // so this fixes the side the limit itself belongs to.
    EXPECT_NEAR((CaptionColor{0.03928, 0.03928, 0.03928, 1}).luminance(), 0.03928 / 12.92, 1e-12);
    // (1 + 0.05) / (0 + 0.05) = 21. The swapped call below must give the same, since the lighter
    // colour goes on top whichever side it is on.
    EXPECT_NEAR(CaptionColor::white().contrast(CaptionColor{0, 0, 0, 1}), 21, 1e-12);
    EXPECT_NEAR((CaptionColor{0, 0, 0, 1}).contrast(CaptionColor::white()), 21, 1e-12);
    // Black at alpha 0.72 lets 0.28 of the white through.
    const CaptionColor over = CaptionColor::shade().over(CaptionColor::white());
    expectColor(over, 0.28, 0.28, 0.28, 1);
    const CaptionColor halfRed{1, 0, 0, 0.5};
    // The colours are mixed by the upper alpha alone: red 1 * 0.5 and blue 1 * (1 - 0.5). The
    // lower alpha counts only towards the resulting alpha, 0.5 + 0.5 * 0.5 = 0.75.
    expectColor(halfRed.over(CaptionColor{0, 0, 1, 0.5}), 0.5, 0, 0.5, 0.75);
}

// Catches a default look that is not the standard one, or a wrong contrast for it.
TEST(CaptionLook, EmptyOrMissingStyleGivesTheStandardLook) {
    EXPECT_EQ(CaptionLook::fromStyle(std::nullopt), CaptionLook::standard());
    EXPECT_EQ(CaptionLook::fromStyle(CaptionStyle{}), CaptionLook::standard());
    // The worst case is a white picture: the shade over it is a 0.28 grey with luminance of about
    // 0.064, and 1.05 / 0.114 is about 9.23.
    EXPECT_NEAR(CaptionLook::standard().contrastRatio(), 9.23, 0.005);
}

// Catches preset defaults not filling what the style leaves out.
TEST(CaptionLook, PresetDefaults) {
    struct Case {
        const char* preset;
        CaptionPreset expected;
        CaptionWeight weight;
        std::optional<CaptionColor> background;
    };
    const Case cases[] = {
        {"PILL", CaptionPreset::pill, CaptionWeight::bold, CaptionColor::shade()},
        {"plain", CaptionPreset::plain, CaptionWeight::bold, std::nullopt},
        {"Bold", CaptionPreset::bold, CaptionWeight::heavy, std::nullopt},
        {"lower_third", CaptionPreset::lowerThird, CaptionWeight::bold, CaptionColor::panel()}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.preset);
        CaptionStyle style;
        style.preset = c.preset;
        const CaptionLook look = CaptionLook::fromStyle(style);
        EXPECT_EQ(look.preset, c.expected);
        EXPECT_EQ(look.weight, c.weight);
        EXPECT_EQ(look.background, c.background);
        EXPECT_EQ(look.text, CaptionColor::white());
        EXPECT_EQ(look.position, CaptionPosition::automatic);
        EXPECT_EQ(look.size, CaptionSize::m);
    }
    CaptionStyle bold;
    bold.preset = "bold";
    // White text without a background is not measured against white, which would give 1. The value
    // corresponds to a dark grey with luminance of about 0.033: 1.05 / 0.083 is about 12.63.
    EXPECT_NEAR(CaptionLook::fromStyle(bold).contrastRatio(), 12.63, 0.005);
    // Fields in order: preset, position, size, weight, text colour, background. The mixed case and
    // the spaces around the short colour must make no difference to the result.
    CaptionStyle full{"plain", "TOP", "XL", "Medium", " #abc ", "#000000B8"};
    const CaptionLook look = CaptionLook::fromStyle(full);
    EXPECT_EQ(look,
              CaptionLook(CaptionPreset::plain, CaptionPosition::top, CaptionSize::xl, CaptionWeight::medium,
                          *CaptionColor::fromHex("#AABBCC"), CaptionColor::fromHex("#000000B8")));
}

// Catches the background word "none" matched case-sensitively, trimmed, or ignored for pill.
TEST(CaptionLook, BackgroundNone) {
    for (const char* none : {"none", "NONE", "None"}) {
        SCOPED_TRACE(none);
        CaptionStyle style;
        // No preset is set, so the default pill would bring its shade. An empty background here
        // shows that the word overrides the preset instead of counting as left out.
        style.background = none;
        EXPECT_EQ(CaptionLook::fromStyle(style).background, std::nullopt);
    }
    // Colours are trimmed but the word none is not, so this value is read as a colour and fails.
    // The message keeps the spaces.
    CaptionStyle spaced;
    spaced.background = " none ";
    EXPECT_EQ(refusal(spaced).hint,
              "caption_style.background \" none \" is not a colour; use #RRGGBB, #RRGGBBAA or none.");
}

// Catches every refusal's text, the value quoted as given, and the order in which fields are checked.
TEST(CaptionLook, RefusalMessages) {
    struct Case {
        CaptionStyle style;
        std::string hint;
    };
    // Rows with several bad values expect only the first message, which fixes the order preset,
    // position, size, and text colour before background. The last three rows have readable fields
    // and fail on contrast alone.
    const Case cases[] = {
        {{"Card", {}, {}, {}, {}, {}},
         "caption_style.preset \"Card\" is unknown; use pill, plain, bold, lower_third."},
        {{" pill", {}, {}, {}, {}, {}},
         "caption_style.preset \" pill\" is unknown; use pill, plain, bold, lower_third."},
        {{{}, "Middle", {}, {}, {}, {}},
         "caption_style.position \"Middle\" is unknown; use auto, top, center, bottom."},
        {{{}, {}, "XXL", {}, {}, {}}, "caption_style.size \"XXL\" is unknown; use s, m, l, xl."},
        {{{}, {}, {}, "Black", {}, {}},
         "caption_style.weight \"Black\" is unknown; use regular, medium, semibold, bold, heavy."},
        {{"card", "middle", "xxl", "black", "red", "blue"},
         "caption_style.preset \"card\" is unknown; use pill, plain, bold, lower_third."},
        {{{}, "middle", "xxl", {}, {}, {}},
         "caption_style.position \"middle\" is unknown; use auto, top, center, bottom."},
        {{{}, {}, {}, {}, "#abcd", {}}, "caption_style.text_color \"#abcd\" is not a colour; use #RRGGBB."},
        {{{}, {}, {}, {}, "red", "blue"}, "caption_style.text_color \"red\" is not a colour; use #RRGGBB."},
        {{{}, {}, {}, {}, {}, "blue"},
         "caption_style.background \"blue\" is not a colour; use #RRGGBB, #RRGGBBAA or none."},
        {{"plain", {}, {}, {}, "#111111", {}}, contrastMessage("1.5")},
        {{{}, {}, {}, {}, "#FFFFFF", "#FFFFFF80"}, contrastMessage("1.0")},
        {{{}, {}, {}, {}, "#777777", "none"}, contrastMessage("2.8")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hint);
        const ToolError error = refusal(c.style);
        EXPECT_EQ(error.code, "bad_request");
        EXPECT_EQ(error.hint, c.hint);
        // The remaining fields must stay unset, so the hint carries the whole explanation.
        EXPECT_FALSE(error.details || error.cause || error.fix || error.retryable || error.needsUser);
    }
}

// Catches the contrast judged over one extreme only, or text alpha being counted.
TEST(CaptionLook, ContrastRatios) {
    struct Case {
        const char* text;
        const char* background;
        double ratio;
        bool passes;
    };
    // The three "none" rows all fit one dark grey of luminance 0.033. White on half-transparent
    // white is 1.0 because over a white picture both are white, however well it reads over black.
    // "#FFFFFF00" scores like opaque white, since text alpha is ignored.
    const Case cases[] = {
        {"#111111", "none", 1.49, false},     {"#111111", "#FFFFFF", 18.88, true},
        {"#FFFFFF", "#FFFFFF80", 1.0, false}, {"#777777", "none", 2.82, false},
        {"#FFFFFF", "#FF0000", 4.0, true},    {"#FFFFFF00", "none", 12.63, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " on " + c.background);
        CaptionStyle style;
        style.preset = "plain";
        style.textColor = c.text;
        style.background = c.background;
        // Built directly so that the ratio of a failing look can be read; fromStyle would throw
        // first. The word none is mapped by hand because fromHex reads only hex digits.
        const CaptionLook look(
            CaptionPreset::plain, CaptionPosition::automatic, CaptionSize::m, std::nullopt,
            *CaptionColor::fromHex(c.text),
            std::string_view(c.background) == "none" ? std::nullopt : CaptionColor::fromHex(c.background));
        EXPECT_NEAR(look.contrastRatio(), c.ratio, 0.005);
        if (c.passes) {
            EXPECT_EQ(CaptionLook::fromStyle(style), look);
        } else {
            EXPECT_THROW(CaptionLook::fromStyle(style), ToolError);
        }
    }
}

// Fault: colours that are no numbers give a contrast that is no number; it fails the check, and the
// message shows the worst ratio instead of "nan" (likewise for infinite components).
TEST(CaptionLook, ContrastThatIsNoNumberFailsWithoutPrintingNan) {
    // fromHex cannot produce such components, as it divides bytes by 255, so the looks are built
    // by hand and validateContrast is called directly. Every comparison with NaN is false, so a
    // check that only refuses a ratio below 3 would accept it.
    const double nan = std::nan("");
    const double inf = std::numeric_limits<double>::infinity();
    const CaptionLook looks[] = {
        CaptionLook(CaptionPreset::pill, CaptionPosition::automatic, CaptionSize::m, std::nullopt,
                    CaptionColor{nan, 1, 1, 1}, CaptionColor::shade()),
        CaptionLook(CaptionPreset::pill, CaptionPosition::automatic, CaptionSize::m, std::nullopt,
                    CaptionColor::white(), CaptionColor{0, 0, 0, nan}),
        CaptionLook(CaptionPreset::plain, CaptionPosition::automatic, CaptionSize::m, std::nullopt,
                    CaptionColor{inf, inf, inf, 1}, std::nullopt),
    };
    for (const CaptionLook& look : looks) {
        try {
            look.validateContrast();
            ADD_FAILURE() << "accepted";
        } catch (const ToolError& error) {
            EXPECT_EQ(error.code, "bad_request");
            EXPECT_EQ(error.hint, contrastMessage("1.0"));
        }
    }
    // Guards against a check that refuses everything: the standard look, at about 9.23, must still
    // pass.
    EXPECT_NO_THROW(CaptionLook::standard().validateContrast());
}

}  // namespace
}  // namespace clipmoor
