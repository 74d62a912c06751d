// Stills of a take whose screen shows an e-mail address under a redact region, read back by
// Tesseract: no still shows the address (raw and marketing, PNG and JPEG), while the same stills made
// without the region do, and the screen's other text stays readable in both.
#include <gtest/gtest.h>

#include "DemoCore/documents/DocumentCoding.h"
#include "MediaIOTesting/GIFDecode.h"
#include "MediaIOTesting/MediaFixtures.h"
#include "StudioFixture.h"
#include "TestSupport/ReadText.h"
#include "TestSupport/TemporaryFolder.h"

namespace clipmoor {
namespace {

namespace fs = std::filesystem;
using testing::StudioFixture;

const std::string email = "mara.quist@example.com";

// A white 390 × 844-point screen at 2 pixels per point: a large "Account" title and the address
// (its ink between y 800 and 870 pixels), for 4 s.
const fs::path& screenMovie() {
    static const fs::path movie = testing::madeOnce(
        "studio-email-screen.mp4",
        {"-f", "lavfi", "-i", "color=c=white:s=780x1688:r=30:d=4", "-vf",
         "drawtext=fontfile=/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf:text=Account:fontsize=96:"
         "fontcolor=black:x=(w-text_w)/2:y=300,"
         "drawtext=fontfile=/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf:text=" +
             email + ":fontsize=56:fontcolor=black:x=(w-text_w)/2:y=800",
         "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p"});
    return movie;
}

// What Tesseract reads in a still file, in lower case without white space. The still is made grey
// by ImageMagick first: on a coloured background Tesseract's own thresholding loses the screen.
std::string readText(const fs::path& still) {
    const testing::TemporaryFolder folder("clipmoor-ocr");
    const fs::path grey = folder / "grey.png";
    testing::runTool("convert", {still.string(), "-colorspace", "Gray", grey.string()});
    return testing::compacted(testing::readText(grey, 11));
}

// The four-character pieces of the address found in a reading.
std::vector<std::string> addressPieces(const std::string& reading) {
    std::vector<std::string> pieces;
    for (std::size_t i = 0; i + 4 <= email.size(); ++i)
        if (reading.find(email.substr(i, 4)) != std::string::npos)
            pieces.push_back(email.substr(i, 4));
    return pieces;
}

// Every still of the calls: raw and marketing App Store stills and a social card, as PNG and JPEG,
// each variant in its own folder under ~/<folder>.
std::vector<fs::path> makeStills(StudioFixture& fixture, const std::string& folder) {
    struct Variant {
        const char* name;
        const char* arguments;
    };
    const Variant variants[] = {{"raw-png", R"("style": "raw", "format": "png")"},
                                {"raw-jpeg", R"("style": "raw", "format": "jpeg")"},
                                {"marketing-png", R"("style": "marketing", "format": "png")"},
                                {"marketing-jpeg", R"("style": "marketing", "format": "jpeg")"}};
    std::vector<fs::path> files;
    for (const Variant& variant : variants) {
        const JSONValue result = fixture.call(
            "screenshot",
            JSONValue::parse(R"({"take_id": "take-1", "at_ms": [2000], "out_dir": "~/)" + folder + "/" +
                             variant.name +
                             R"(", "presets": ["appstore_screenshot_iphone_69", "square_card"], )" +
                             variant.arguments + "}"));
        EXPECT_EQ(result.get("ok")->boolValue(), true) << variant.name;
        for (const JSONValue& file : *result.get("files")->asArray())
            files.emplace_back(*file.stringValue());
    }
    EXPECT_EQ(files.size(), 8u);
    return files;
}

TEST(RedactedStillsText, NoStillShowsTheHiddenAddress) {
    StudioFixture fixture;
    TakeLog log = testing::tapLog("take-1", 1, 4000);
    log.display = TakeDisplay{.scale = 2, .size = Size{390, 844}, .inferred = std::nullopt};
    const fs::path take = fixture.addTake("demo", log);
    fs::copy_file(screenMovie(), take / log.video, fs::copy_options::overwrite_existing);

    for (const fs::path& still : makeStills(fixture, "plain")) {
        const std::string reading = readText(still);
        EXPECT_NE(reading.find("example.com"), std::string::npos) << still << ": " << reading;
        EXPECT_NE(reading.find("account"), std::string::npos) << still << ": " << reading;
    }

    // The address's line, in points, with room around the ink.
    RenderDocument document = RenderDocument::defaultFor("take-1");
    document.redact = std::vector<RedactRegion>{
        RedactRegion{.rect = Rect{0, 390, 390, 50}, .fromMs = {}, .toMs = {}, .style = std::nullopt}};
    DocumentCoding::writeJSON(document, take / "render.json");
    for (const fs::path& still : makeStills(fixture, "hidden")) {
        const std::string reading = readText(still);
        EXPECT_EQ(addressPieces(reading), std::vector<std::string>{}) << still << ": " << reading;
        EXPECT_NE(reading.find("account"), std::string::npos) << still << ": " << reading;
    }
}

}  // namespace
}  // namespace clipmoor
