// The headline drawn on marketing stills and the storyboard's header read back by Tesseract.

#include <gtest/gtest.h>

#include <cctype>

#include "ExportKit/stills/StillComposition.h"
#include "ExportKit/stills/Storyboard.h"
#include "MediaIO/Stills.h"
#include "RenderCore/Pixels.h"
#include "StillFixtures.h"
#include "TestSupport/ReadText.h"
#include "TestSupport/TemporaryFolder.h"

namespace clipmoor {
namespace {

using namespace stilltest;

// What Tesseract reads in the part of the picture: letters in lower case, digits, ":" and "." (the
// middle dot reads as anything from "-" to "+").
std::string readHeadlineText(const Bitmap& picture, const pixels::PixelRect& part, int scale) {
    testing::TemporaryFolder folder("clipmoor-ocr");
    // The crop is taken first so that text elsewhere in the picture cannot get into the reading.
    const Bitmap cut = Bitmap::copy(pixels::sub(picture.view(), part));
    // Small text is enlarged for the reader: at scale 3 the 46-pixel storyboard header becomes 138
    // pixels high.
    const Bitmap enlarged = pixels::resized(cut.view(), cut.width() * scale, cut.height() * scale);
    Stills::write(enlarged.view(), StillFormat::png, std::nullopt, folder / "text.png");
    std::string text;
    // Dropping spaces and line breaks makes the result independent of how the text wraps. The
    // casts to unsigned char are required, since a negative char passed to isalnum or tolower is
    // undefined behaviour.
    for (const char c : testing::readText(folder / "text.png"))
        if (std::isalnum(static_cast<unsigned char>(c)) || c == ':' || c == '.')
            text += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

pixels::PixelRect wholeHeadline(const Rect& r) {
    return pixels::enclosing(r);
}

TEST(StillHeadlineText, HeadlinesReadBackInBandAndBesideLayouts) {
    // The frame holds flat colour and no lettering, so letters found in the still come from the
    // headline.
    Bitmap frame = solid(390, 844, {235, 235, 240});
    paintRows(frame, 0, 120, {40, 90, 200});
    struct Case {
        const char* name;
        ScreenshotPreset preset;
        int W, H;
        Background background;
    };
    // The cases cover dark text on a light ground, white on a gradient and white on the blurred
    // frame, in both the band and the beside layout.
    const std::vector<Case> cases = {
        {"band, dark text on light", ScreenshotPreset::iphone63(), 1206, 2622,
         Background{"light", "Light", Background::Solid{RGBA{0.96, 0.95, 0.92, 1}}}},
        {"band, white text on a gradient", ScreenshotPreset::iphone63(), 1206, 2622, Background::all()[0]},
        {"beside, white on the blurred frame", ScreenshotPreset::named("producthunt_gallery"), 1270, 760,
         Background{"blurred", "Blurred", Background::Blurred{}}},
    };
    const std::string headline = "Plan every trip together";
    for (const Case& c : cases) {
        const StillComposer::Options options{StillComposer::Style::marketing, c.background, headline,
                                             StillComposer::Device::phone};
        const Bitmap still = StillComposer::compose(frame.view(), std::nullopt, c.preset, c.W, c.H, options);
        // The arrangement must get the same frame size, layout, options and output size as the
        // compose call; otherwise the rectangle would not be where the headline was drawn.
        const auto arranged = StillComposer::arrangement(Size{390, 844}, c.preset.layout, options, c.W, c.H);
        ASSERT_TRUE(arranged.text) << c.name;
        EXPECT_EQ(readHeadlineText(still, wholeHeadline(*arranged.text), 1), "planeverytriptogether")
            << c.name;
    }
}

TEST(StillHeadlineText, StoryboardHeaderAndLabelReadBack) {
    const std::vector<Bitmap> frames(4, solid(160, 90, {90, 90, 90}));
    Storyboard::Tile tile;
    // 4200 ms is expected as 0:04.2, four seconds and two tenths, and step 3 follows it in the
    // same label.
    tile.outMs = 4200;
    tile.step = 3;
    const Bitmap sheet = Storyboard::draw(frames, {tile}, "Checkout flow take 12", 16.0 / 9);
    EXPECT_EQ(readHeadlineText(sheet, {0, 0, 400, 46}, 3), "checkoutflowtake12");
    // The grid is built with the same count, width and aspect as the sheet, so its tile height
    // gives the position of the first label.
    const Storyboard::Grid grid(4, Storyboard::width, 16.0 / 9);
    // The header takes the top 46 pixels and the first tile comes next, so the label strip begins
    // at 46 plus the tile height.
    const int labelTop = 46 + static_cast<int>(grid.tile.height);
    EXPECT_EQ(readHeadlineText(sheet, {6, labelTop, 200, 24}, 4), "0:04.2step3");
}

}  // namespace
}  // namespace clipmoor
