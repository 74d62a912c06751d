// The editor's still preview of a take: its size, what it refuses, and that it hides what the take's
// document hides.
#include <gtest/gtest.h>

#include <fstream>

#include "DemoCore/documents/DocumentCoding.h"
#include "DemoCore/errors/ToolError.h"
#include "MediaIOTesting/MediaFixtures.h"
#include "StillFixtures.h"
#include "StudioFixture.h"

namespace clipmoor {
namespace {

namespace fs = std::filesystem;
using testing::StudioFixture;
using testing::tapLog;

class StillPreviewTest : public ::testing::Test {
  protected:
    void SetUp() override { folder_ = fixture_.addTake("demo", tapLog("take-1", 3)); }

    std::optional<Bitmap> preview(const std::string& preset, int maxSize,
                                  StillComposer::Style style = StillComposer::Style::raw) {
        return fixture_.studio().thumbnail(fixture_.studio().loadTake("take-1"),
                                           ScreenshotPreset::named(preset), style, maxSize);
    }

    StudioFixture fixture_;
    fs::path folder_;
};

TEST_F(StillPreviewTest, ScalesTheLongerSideDownToTheMaximumAndNeverUp) {
    struct Case {
        const char* preset;
        int maxSize;
        int width;
        int height;
    };
    const Case cases[] = {
        {"appstore_screenshot_iphone_69", 360, 165, 360},  // 1320 × 2868: whole pixels, rounded down
        {"og_image", 360, 360, 189},                       // 1200 × 630, landscape
        {"linkedin_card", 4000, 1200, 627},                // smaller than the maximum: its own size
        {"square_card", 1080, 1080, 1080},                 // exactly the maximum
        {"appstore_screenshot_iphone_69", 0, 1, 1},        // at least one pixel each way
    };
    for (const Case& c : cases) {
        const std::optional<Bitmap> image = preview(c.preset, c.maxSize, StillComposer::Style::marketing);
        ASSERT_TRUE(image) << c.preset;
        EXPECT_EQ(image->width(), c.width) << c.preset << " at " << c.maxSize;
        EXPECT_EQ(image->height(), c.height) << c.preset << " at " << c.maxSize;
    }
}

TEST_F(StillPreviewTest, AnIconTileHasNoPreviewAndTakesWithoutMomentsOrReadableSettingsAreRefused) {
    EXPECT_EQ(preview("producthunt_thumbnail", 360), std::nullopt);

    fixture_.addTake("demo", tapLog("take-2", 0));
    try {
        fixture_.studio().thumbnail(fixture_.studio().loadTake("take-2"),
                                    ScreenshotPreset::named("appstore_screenshot_iphone_69"),
                                    StillComposer::Style::raw, 360);
        ADD_FAILURE() << "a take without moments gave a preview";
    } catch (const ToolError& error) {
        EXPECT_EQ(error.code, "bad_request");
        EXPECT_EQ(error.hint, "The take has no frames.");
    }

    // Settings that cannot be read are the editor's coded error, never a stray exception.
    std::ofstream(folder_ / "render.json") << "{\"schema_version\": ";
    EXPECT_THROW(preview("appstore_screenshot_iphone_69", 360), ToolError);
}

// Whether every probe in the columns [from, to) × the middle rows matches the first one.
bool uniform(const Bitmap& image, double from, double to) {
    const stilltest::Colour first = stilltest::at(image, image.width() * from, image.height() * 0.2);
    for (double x = from; x < to; x += 0.05) {
        for (double y = 0.2; y < 0.8; y += 0.05) {
            if (!stilltest::near(stilltest::at(image, image.width() * x, image.height() * y), first, 6))
                return false;
        }
    }
    return true;
}

TEST_F(StillPreviewTest, HidesTheDocumentsRegionsAtTheLastMoment) {
    const std::optional<Bitmap> plain = preview("appstore_screenshot_iphone_69", 400);
    ASSERT_TRUE(plain);
    ASSERT_FALSE(uniform(*plain, 0.05, 0.45));

    // The left half of the screen, hidden only from the last step on (the preview's moment).
    RenderDocument document = RenderDocument::defaultFor("take-1");
    document.redact = std::vector<RedactRegion>{RedactRegion{
        .rect = Rect{0, 0, 195, 844}, .fromMs = 7000.0, .toMs = {}, .style = RedactRegion::Style::solid}};
    DocumentCoding::writeJSON(document, folder_ / "render.json");
    const std::optional<Bitmap> hidden = preview("appstore_screenshot_iphone_69", 400);
    ASSERT_TRUE(hidden);
    EXPECT_TRUE(uniform(*hidden, 0.05, 0.45));
    EXPECT_FALSE(uniform(*hidden, 0.55, 0.95));
}

TEST_F(StillPreviewTest, ALandscapeRecordingTurnsARotatingCanvas) {
    const fs::path movie = testing::madeOnce(
        "studio-landscape.mp4", {"-f", "lavfi", "-i", "testsrc2=size=844x390:rate=30:duration=12", "-c:v",
                                 "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p"});
    fs::copy_file(movie, folder_ / "raw.mov", fs::copy_options::overwrite_existing);

    const std::optional<Bitmap> turned = preview("appstore_screenshot_iphone_69", 360);
    ASSERT_TRUE(turned);
    EXPECT_EQ(turned->width(), 360);
    EXPECT_EQ(turned->height(), 165);
    // A preset that does not rotate keeps its shape.
    const std::optional<Bitmap> square = preview("square_card", 360, StillComposer::Style::marketing);
    ASSERT_TRUE(square);
    EXPECT_EQ(square->width(), 360);
    EXPECT_EQ(square->height(), 360);
}

}  // namespace
}  // namespace clipmoor
