/*
 * Pins the table of screenshot presets and the rules built on it. The first test fixes the rows,
 * their order, limits and flags; the others check lookup by id, the accepted sizes, which presets
 * fit a target, when a preset turns for wide content, and the names of the image formats. Several
 * checks depend on row positions, so inserting or moving a preset means updating the counts, the
 * indexes and the list of fitting rows together. The helpers build minimal targets and turn sizes
 * into text, which keeps failure output readable.
 */
#include <gtest/gtest.h>

#include <set>

#include "DemoCore/errors/ToolError.h"
#include "DemoCore/json/JSONCoding.h"
#include "ExportKit/stills/ScreenshotPreset.h"

namespace clipmoor {
namespace {

using PixelSize = ScreenshotPreset::PixelSize;

std::vector<std::string> presetTexts(const std::vector<PixelSize>& sizes) {
    std::vector<std::string> out;
    for (const auto& size : sizes)
        out.push_back(size.text());
    return out;
}

// An empty device stands for a flow that names none; the fitting test expects it to be treated as
// an iPhone.
FlowTarget ios(std::optional<std::string> device) {
    FlowTarget target;
    target.kind = TargetKind::ios;
    target.device = std::move(device);
    return target;
}

FlowTarget macos() {
    FlowTarget target;
    target.kind = TargetKind::macos;
    return target;
}

TEST(ScreenshotPresetTests, TheTableHoldsItsRowsInOrderWithTheirLimits) {
    const auto& all = ScreenshotPreset::all();
    // The three groups must add up to the whole table: 16 + 4 + 3 = 23.
    ASSERT_EQ(all.size(), 23u);
    EXPECT_EQ(ScreenshotPreset::appStore().size(), 16u);
    EXPECT_EQ(ScreenshotPreset::launch().size(), 4u);
    EXPECT_EQ(ScreenshotPreset::social().size(), 3u);
    std::set<std::string> ids;
    std::vector<std::string> required;
    for (const auto& preset : all) {
        SCOPED_TRACE(preset.id);
        // The insert reports false for an id already in the set, so a duplicate fails at its own
        // row.
        EXPECT_TRUE(ids.insert(preset.id).second) << "ids are unique";
        EXPECT_EQ(preset.formats, (std::vector<ImageFormat>{ImageFormat::png, ImageFormat::jpeg}));
        // A display type is present exactly for the App Store group, so a new row in another group
        // must leave it empty.
        EXPECT_EQ(preset.displayType.has_value(), preset.group == ScreenshotPreset::Group::appStore);
        EXPECT_FALSE(preset.usage.empty());
        // Searching backwards from position 0 can match just at the start, which makes this a
        // "begins with" test.
        EXPECT_EQ(preset.source.rfind("https://", 0), 0u);
        if (preset.required)
            required.push_back(preset.id);
    }
    // The ids are gathered in table order, so this fixes both which rows carry the flag and their
    // sequence.
    EXPECT_EQ(required, (std::vector<std::string>{"appstore_screenshot_iphone_63",
                                                  "appstore_screenshot_ipad_13", "appstore_screenshot_mac"}));
    // This id is accepted although its row is missing from the flagged list above, so isRequiredID
    // cannot be replaced by a look at the flag.
    EXPECT_TRUE(ScreenshotPreset::isRequiredID("appstore_screenshot_iphone_69"));
    EXPECT_FALSE(ScreenshotPreset::isRequiredID("appstore_screenshot_iphone_65"));

    const auto thumbnail = ScreenshotPreset::named("producthunt_thumbnail");
    EXPECT_EQ(thumbnail.layout, ScreenshotPreset::Layout::icon);
    // Limits are in binary megabytes: 2 * 1024 * 1024 = 2097152, and likewise 3145728 is 3 and
    // 5242880 is 5.
    EXPECT_EQ(thumbnail.maxBytes, 2097152);
    EXPECT_EQ(thumbnail.maxCount, 1);
    EXPECT_EQ(ScreenshotPreset::named("betalist_screenshot").maxBytes, 3145728);
    EXPECT_EQ(ScreenshotPreset::named("square_card").maxBytes, 5242880);
    // An absent limit is an empty optional, not zero; the same goes for the byte limit in the next
    // line.
    EXPECT_EQ(ScreenshotPreset::named("square_card").maxCount, std::nullopt);
    EXPECT_EQ(ScreenshotPreset::named("producthunt_gallery").maxBytes, std::nullopt);
    EXPECT_EQ(ScreenshotPreset::iphone63().name, "App Store — iPhone 6.3\" (required)");
    EXPECT_EQ(ScreenshotPreset::mac2880().name, "App Store — Mac 2880×1800");
    // One source field may hold several addresses joined by "; ", while still beginning with the
    // first.
    EXPECT_NE(ScreenshotPreset::named("og_image").source.find("; "), std::string::npos);
    // The named accessors are tied to fixed places, counted from zero: indexes 1, 8 and 12 are
    // rows 2, 9 and 13.
    EXPECT_EQ(all[1], ScreenshotPreset::iphone69());
    EXPECT_EQ(all[8], ScreenshotPreset::ipad13());
    EXPECT_EQ(all[12], ScreenshotPreset::mac2880());
    EXPECT_EQ(ScreenshotPresets::title(ScreenshotPreset::Group::launch), "Launch sites");
}

TEST(ScreenshotPresetTests, LookupIsExactAndAMissNamesEveryId) {
    const auto og = ScreenshotPreset::named("og_image");
    EXPECT_EQ(og.width, 1200);
    EXPECT_EQ(og.height, 630);
    // A try block is used instead of EXPECT_THROW because both the code and the hint of the error
    // are examined.
    try {
        ScreenshotPreset::named("OG_IMAGE");
        FAIL() << "found a preset in another letter case";
    } catch (const ToolError& error) {
        EXPECT_EQ(error.code, "bad_request");
        // The start and the end of the hint are checked separately, which shows the table's order
        // without repeating all 23 ids.
        EXPECT_EQ(error.hint.rfind(
                      "Unknown screenshot preset \"OG_IMAGE\"; use one of appstore_screenshot_iphone_63, "
                      "appstore_screenshot_iphone_69, appstore_screenshot_iphone_65",
                      0),
                  0u)
            << error.hint;
        EXPECT_TRUE(error.hint.ends_with("linkedin_card, square_card.")) << error.hint;
    }
}

TEST(ScreenshotPresetTests, AcceptedSizesListTheSizeAlternatesThenTheTurnedOnes) {
    struct Case {
        const char* id;
        std::vector<std::string> sizes;
    };
    // The turned sizes repeat the upright order: the iPad row has four sizes and then the same
    // four with width and height swapped. The Mac row has no turned sizes, and the square card
    // lists its size once.
    for (const Case& c : {
             Case{"appstore_screenshot_iphone_63", {"1206x2622", "1179x2556", "2622x1206", "2556x1179"}},
             Case{"appstore_screenshot_ipad_97",
                  {"1536x2048", "1536x2008", "768x1024", "768x1004", "2048x1536", "2008x1536", "1024x768",
                   "1004x768"}},
             Case{"appstore_screenshot_mac", {"2880x1800", "2560x1600", "1440x900", "1280x800"}},
             Case{"square_card", {"1080x1080"}},
         }) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(presetTexts(ScreenshotPreset::named(c.id).acceptedSizes()), c.sizes);
    }
}

TEST(ScreenshotPresetTests, TargetsFitByPlatformAndDeviceName) {
    struct Case {
        const char* name;
        FlowTarget target;
        std::vector<ScreenshotPreset::Platform> fitting;
        const char* primary;
    };
    using P = ScreenshotPreset::Platform;
    // The device name decides between iPad and iPhone without regard to case. The primary preset
    // is not simply the first that fits: iPhone targets get the 6.9-inch row, though the 6.3-inch
    // one stands earlier in the table.
    for (const Case& c : {
             Case{"iPad Pro", ios("iPad Pro 13-inch (M4)"), {P::ipad, P::any}, "appstore_screenshot_ipad_13"},
             Case{"lower-case ipad", ios("my ipad"), {P::ipad, P::any}, "appstore_screenshot_ipad_13"},
             Case{"iPhone", ios("iPhone 16 Pro"), {P::iphone, P::any}, "appstore_screenshot_iphone_69"},
             Case{"no device", ios(std::nullopt), {P::iphone, P::any}, "appstore_screenshot_iphone_69"},
             Case{"macOS", macos(), {P::mac, P::any}, "appstore_screenshot_mac"},
         }) {
        SCOPED_TRACE(c.name);
        // The whole table is walked, so a preset that fits wrongly fails as well as one that is
        // left out.
        for (const auto& preset : ScreenshotPreset::all()) {
            const bool expected =
                std::find(c.fitting.begin(), c.fitting.end(), preset.platform) != c.fitting.end();
            EXPECT_EQ(preset.fits(c.target), expected) << preset.id;
        }
        EXPECT_EQ(ScreenshotPreset::primary(c.target).id, c.primary);
    }
    // A macOS target fits rows 13 to 23 only.
    std::vector<std::size_t> rows;
    // Rows are counted from 1, so index 12 is reported as row 13.
    for (std::size_t i = 0; i < ScreenshotPreset::all().size(); ++i) {
        if (ScreenshotPreset::all()[i].fits(macos()))
            rows.push_back(i + 1);
    }
    EXPECT_EQ(rows, (std::vector<std::size_t>{13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23}));
}

TEST(ScreenshotPresetTests, WideContentTurnsOnlyPresetsThatRotate) {
    const auto phone = ScreenshotPreset::iphone63();
    EXPECT_EQ(phone.size(1920, 1080), (PixelSize{2622, 1206}));
    EXPECT_EQ(phone.size(1080, 1920), (PixelSize{1206, 2622}));
    // Square content does not count as wide, so the upright size stays; turning needs a width
    // greater than the height.
    EXPECT_EQ(phone.size(1000, 1000), (PixelSize{1206, 2622}));
    // The Mac preset keeps 2880x1800 for tall content too, because it does not rotate.
    EXPECT_EQ(ScreenshotPreset::mac2880().size(1080, 1920), (PixelSize{2880, 1800}));
    EXPECT_EQ(ScreenshotPreset::mac2880().size(1920, 1080), (PixelSize{2880, 1800}));
}

TEST(ScreenshotPresetTests, ImageFormatsDecodeOnlyTheirExactNames) {
    EXPECT_EQ(ImageFormats::fromRawValue("jpeg"), ImageFormat::jpeg);
    // The format's name and its file extension differ: "jpeg" is the name to decode, and "jpg" is
    // refused below.
    EXPECT_EQ(ImageFormats::fileExtension(ImageFormat::jpeg), "jpg");
    EXPECT_EQ(ImageFormats::typeIdentifier(ImageFormat::png), "public.png");
    for (const char* text : {"jpg", "JPG", "JPEG", "Png", ""})
        EXPECT_EQ(ImageFormats::fromRawValue(text), std::nullopt) << text;
    EXPECT_EQ(json::decode<ImageFormat>(JSONValue("png")), ImageFormat::png);
    // The same unknown name gives an empty optional from fromRawValue but an exception when
    // decoded from JSON.
    EXPECT_THROW(json::decode<ImageFormat>(JSONValue("jpg")), json::DecodingError);
}

}  // namespace
}  // namespace clipmoor
