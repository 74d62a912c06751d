#include <gtest/gtest.h>

#include <cmath>

#include "FakeTextSetter.h"
#include "RenderCore/Artwork.h"
#include "RenderCore/PangoTextSetter.h"

namespace clipmoor {
namespace {

using clipmoor::testing::FakeTextSetter;

const RenderOutput hd{1280, 720, 30, false, SafeArea::standard()};
const CaptionLayout captionLayout{SafeArea::standard(), 0.045, 0.9};

CaptionCue cue(std::string text, bool top = false, CaptionLook look = CaptionLook::standard()) {
    return CaptionCue{0, 1000, std::move(text), 0, top, look};
}

Artwork make(const std::vector<CaptionCue>& cues, const std::vector<std::optional<Rect>>& bands = {},
             std::optional<Artwork::Below> below = std::nullopt, const std::vector<TextCard>& cards = {},
             std::optional<double> cursor = std::nullopt) {
    return Artwork::make(FakeTextSetter{}, hd, cues, cursor, bands, captionLayout, below, cards);
}

// On 1280 × 720 the base size is 32 and the widest caption 1036.8; with these metrics "Welcome" is a
// 160 × 52 pill (ceil(1.5 × 32 + 112), ceil(0.84 × 32 + 25)).
// Catches wrong padding, rounding, centring or safe lines of the default caption.
TEST(Artwork, DefaultCaptionPlaces) {
    struct Case {
        const char* name;
        CaptionCue cue;
        std::vector<std::optional<Rect>> bands;
        std::optional<Artwork::Below> below;
        Rect frame;
    };
    const Case cases[] = {
        {"bottom line", cue("Welcome"), {}, std::nullopt, Rect(560, 610, 160, 52)},
        {"top line", cue("Welcome", true), {}, std::nullopt, Rect(560, 36, 160, 52)},
        // Band 60 high: size min(floor(60 × 0.9 ÷ 2.1), 32) = 25, a 125 × 41 pill centred in the band.
        {"band", cue("Welcome", true), {Rect(100, 300, 600, 60)}, std::nullopt, Rect(338, 310, 125, 41)},
        // Band 20 high: size 8 is below 9, so the caption keeps its normal place.
        {"band too low",
         cue("Welcome", true),
         {Rect(100, 300, 600, 20)},
         std::nullopt,
         Rect(560, 36, 160, 52)},
        // A band narrower than twice the size is dropped as well.
        {"band too narrow", cue("Welcome"), {Rect(100, 300, 50, 60)}, std::nullopt, Rect(560, 610, 160, 52)},
        {"tall strip below", cue("Welcome"), {}, Artwork::Below{600, 662.4}, Rect(560, 605, 160, 52)},
        {"short strip below", cue("Welcome"), {}, Artwork::Below{630, 662.4}, Rect(560, 610, 160, 52)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto artwork = make({c.cue}, c.bands, c.below);
        ASSERT_EQ(artwork.captions.size(), 1u);
        ASSERT_TRUE(artwork.captions[0]);
        EXPECT_EQ(artwork.captions[0]->frame, c.frame);
        EXPECT_EQ(artwork.captions[0]->art.size, (Size{c.frame.width, c.frame.height}));
    }
}

// Catches a pill whose text box, fill or corners differ from what the drawing half needs.
TEST(Artwork, PillArt) {
    const auto one = Artwork::pill(FakeTextSetter{}, "Welcome", 32, 1036.8).value();
    EXPECT_EQ(one.fill, CaptionColor::shade());
    EXPECT_EQ(one.cornerRadius, 26);  // a full pill: half its height
    ASSERT_EQ(one.texts.size(), 1u);
    // 0.75 × 32 from the left; 0.42 × 32 from the bottom, the text box 112 × 25.
    EXPECT_EQ(one.texts[0].box, Rect(24, 52 - 13.44 - 25, 112, 25));
    EXPECT_EQ(one.texts[0].style.weight, CaptionWeight::bold);
    // The plan tool prints boxes unrounded (documents round geometry to 0.1).
    EXPECT_NE(json::encodeText(toJSON(Sprite{Rect(560, 610, 160, 52), one})).find("[24,13.56"),
              std::string::npos);

    // Three lines: modest corners of 0.6 × the size.
    const auto three = Artwork::pill(FakeTextSetter{}, std::string(150, 'w'), 32, 1036.8).value();
    EXPECT_DOUBLE_EQ(three.cornerRadius, 0.6 * 32);
    // An empty text is the padding alone.
    EXPECT_EQ(Artwork::pill(FakeTextSetter{}, "", 32, 1036.8)->size, (Size{48, 27}));
    EXPECT_FALSE(Artwork::pill(FakeTextSetter{}, "x", 0, 100));
}

// Catches a lower third that is centred, or a look's size, accent or padding left out.
TEST(Artwork, OtherLooks) {
    const CaptionLook lowerThird(CaptionPreset::lowerThird, CaptionPosition::center, CaptionSize::m,
                                 std::nullopt, CaptionColor::white(), CaptionColor::panel());
    const CaptionLook plainTop(CaptionPreset::plain, CaptionPosition::top, CaptionSize::l, std::nullopt,
                               CaptionColor::white(), std::nullopt);
    const auto artwork = make({cue("Anna", false, lowerThird), cue("Anna", false, plainTop)});
    // Lower third: accent 6.4, padding 28.8 × 17.6; 128 × 61, left-aligned even at the centre.
    const auto& third = artwork.captions[0].value();
    EXPECT_EQ(third.frame, Rect(64, 330, 128, 61));
    EXPECT_DOUBLE_EQ(third.art.accentWidth, 6.4);
    EXPECT_DOUBLE_EQ(third.art.cornerRadius, 0.3 * 32);
    EXPECT_EQ(third.art.texts[0].style.alignment, TextAlignment::left);
    EXPECT_DOUBLE_EQ(third.art.texts[0].box.x, 6.4 + 28.8);
    // Plain at size l: 40 px text without a box, with a shadow; at the top line.
    const auto& plain = artwork.captions[1].value();
    EXPECT_DOUBLE_EQ(plain.art.fontSize, 40);
    EXPECT_FALSE(plain.art.fill);
    EXPECT_TRUE(plain.art.textShadow);
    EXPECT_EQ(plain.frame.y, 36);
    EXPECT_EQ(plain.frame.width, std::ceil(2 * 16 + 80));
}

// Catches sprites shifting to the wrong cue when one cannot be made.
TEST(Artwork, SpritesStayAlignedWithTheirCues) {
    const auto artwork = make({cue("first"), cue("(unmeasurable)"), cue("third")});
    ASSERT_EQ(artwork.captions.size(), 3u);
    EXPECT_TRUE(artwork.captions[0]);
    EXPECT_FALSE(artwork.captions[1]);
    ASSERT_TRUE(artwork.captions[2]);
    EXPECT_EQ(artwork.captions[2]->art.texts[0].text, "third");
}

// Catches a blank subtitle that still leaves a gap, or a card that is not centred.
TEST(Artwork, Cards) {
    const auto artwork = make({}, {}, std::nullopt,
                              {TextCard{"Habits", std::string("   "), std::nullopt},
                               TextCard{"Habits", std::string("\n Build streaks \n"), std::nullopt}});
    ASSERT_EQ(artwork.cards.size(), 2u);
    // Title at round(0.085 × 720) = 61: 183 × 47.66, padding 24.4.
    const auto& alone = artwork.cards[0].value();
    EXPECT_EQ(alone.frame, Rect(524, 312, 232, 97));
    EXPECT_EQ(alone.art.texts.size(), 1u);
    EXPECT_EQ(alone.art.texts[0].style.weight, CaptionWeight::heavy);
    // Subtitle at 29 px (trimmed, 189 × 23) with a gap of 20.3 below the title.
    const auto& both = artwork.cards[1].value();
    EXPECT_EQ(both.frame, Rect(521, 290, 238, 141));
    ASSERT_EQ(both.art.texts.size(), 2u);
    EXPECT_EQ(both.art.texts[1].text, "Build streaks");
    EXPECT_EQ(both.art.texts[1].style.weight, CaptionWeight::medium);
    EXPECT_NEAR(both.art.texts[1].box.y - both.art.texts[0].box.maxY(), 20.3, 1e-9);
    EXPECT_NEAR(both.art.texts[1].box.maxY(), 141 - 24.4, 1e-9);
}

TEST(Artwork, PointerSizes) {
    EXPECT_EQ(make({}, {}, std::nullopt, {}, 8).cursor, (Size{13, 17}));
    EXPECT_EQ(make({}, {}, std::nullopt, {}, 22).cursor, (Size{23, 30}));
    EXPECT_FALSE(make({}).cursor);
    EXPECT_FALSE(Artwork::cursorImage(std::nan("")));
}

// Catches the real fonts setting a caption as markup or an empty sprite.
TEST(Artwork, RealFontsSetCaptionsLiterally) {
    const PangoTextSetter setter;
    ASSERT_TRUE(setter.ready());
    const auto artwork =
        Artwork::make(setter, hd, {cue("x"), cue("<b>x</b>"), cue("a & b")}, std::nullopt, {}, captionLayout,
                      std::nullopt, {TextCard{"Habits", std::nullopt, std::nullopt}});
    const double x = artwork.captions[0]->frame.width;
    EXPECT_GT(artwork.captions[1]->frame.width, x + 40);
    EXPECT_GT(artwork.captions[2]->frame.width, x + 20);
    for (const auto& sprite : artwork.captions) {
        EXPECT_EQ(sprite->frame.height, artwork.captions[0]->frame.height);
        EXPECT_EQ(sprite->frame.y, std::round(662.4 - sprite->frame.height));
    }
    EXPECT_TRUE(artwork.cards[0]);
    EXPECT_NE(json::encodeText(toJSON(*artwork.captions[1])).find("\"<b>x</b>\""), std::string::npos);
}

}  // namespace
}  // namespace clipmoor
