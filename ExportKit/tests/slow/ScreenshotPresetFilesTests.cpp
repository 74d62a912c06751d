// Every still preset made from a real (ffmpeg-made) take, raw PNG and marketing JPEG: each still is
// at one of its preset's accepted sizes, opaque, and passes its own checks.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "ExportKit/stills/ImageInfo.h"
#include "ExportKit/stills/ImageWriter.h"
#include "StillFixtures.h"
#include "StudioFixture.h"

namespace clipmoor {
namespace {

using testing::StudioFixture;
using testing::tapLog;

TEST(ScreenshotPresetFilesTest, EveryPresetPassesItsOwnChecksInBothStylesAndFormats) {
    StudioFixture fixture;
    fixture.addTake("demo", tapLog("take-1", 3));
    // The icon is written into the fixture's home so that the request can name it as ~/icon.png.
    const Bitmap icon = stilltest::solid(512, 512, stilltest::Colour{40, 120, 220});
    std::ofstream(fixture.home() / "icon.png", std::ios::binary)
        << ImageWriter::encodedBytes(icon.view(), ImageFormat::png, std::nullopt);
    std::string ids;
    // Builds the inside of a JSON array: ids a and b become "a", "b", with no comma before the
    // first.
    for (const ScreenshotPreset& preset : ScreenshotPreset::all())
        ids += (ids.empty() ? "\"" : ", \"") + preset.id + "\"";
    for (const char* variant :
         {R"("style": "raw", "format": "png")", R"("style": "marketing", "format": "jpeg")"}) {
        // One moment is asked for, so the answer should hold one image per preset, which the size
        // check below relies on.
        const JSONValue result = fixture.call(
            "screenshot",
            JSONValue::parse(
                R"({"take_id": "take-1", "at_ms": [2000], "icon": "~/icon.png", "headline": "Plan a trip", )" +
                std::string(variant) + R"(, "presets": [)" + ids + "]}"));
        EXPECT_EQ(result.get("ok")->boolValue(), true) << variant;
        const JSONValue::Array& images = *result.get("images")->asArray();
        ASSERT_EQ(images.size(), ScreenshotPreset::all().size()) << variant;
        for (const JSONValue& image : images) {
            const ScreenshotPreset preset = ScreenshotPreset::named(*image.get("preset")->stringValue());
            // A preset can fail on its own through an "error" key in its image. The key's text is
            // read just when the assertion fails, so the missing key is not dereferenced on
            // success.
            ASSERT_EQ(image.get("error"), nullptr)
                << preset.id << " " << image.get("error")->stringValue().value_or("");
            // Size and alpha are read from the written file, not taken from the tool's answer.
            const ImageInfo info = ImageInfo::read(*image.get("file")->stringValue());
            const auto accepted = preset.acceptedSizes();
            // Membership is tested, not one fixed size, because a preset may accept alternates and
            // turned sizes, such as 1206x2622 and 2622x1206.
            EXPECT_NE(std::find(accepted.begin(), accepted.end(),
                                ScreenshotPreset::PixelSize{info.width, info.height}),
                      accepted.end())
                << preset.id;
            EXPECT_FALSE(info.hasAlpha) << preset.id;
        }
    }
}

}  // namespace
}  // namespace clipmoor
