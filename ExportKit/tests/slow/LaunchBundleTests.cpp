// A launch bundle of a real take into a folder under the home folder: four videos in their order,
// the launch and social stills, no icon (the thumbnail's note), and a README with both sections.
#include <gtest/gtest.h>

#include <fstream>

#include "ExportKit/stills/ImageInfo.h"
#include "ExportKit/studio/BundleReadme.h"
#include "MediaIO/ComposedFrames.h"
#include "MediaIOTesting/MediaFixtures.h"
#include "StudioFixture.h"

namespace clipmoor {
namespace {

namespace fs = std::filesystem;
using testing::StudioFixture;
using testing::tapLog;

TEST(LaunchBundleTest, VideosStillsNotesAndReadme) {
    StudioFixture fixture(StudioFixture::Options{
        .musicBase = "",
        .frames = [](const RenderPlan& plan, const fs::path&) -> std::unique_ptr<ComposedFrameReader> {
            return std::make_unique<SyntheticFrames>(plan.output.width, plan.output.height, plan.output.fps,
                                                     plan.frameCount());
        },
        .wrapSink = {}});
    // Four seconds: what is judged is the folder, not the length (four videos at up to 60 fps).
    const fs::path take = fixture.addTake("demo", tapLog("take-1", 3, 4000));
    const JSONValue result = fixture.call(
        "export", JSONValue::parse(R"({"take_id": "take-1", "bundle": "launch", "out_dir": "~/launch"})"));
    const fs::path folder = fixture.home() / "launch";

    // The thumbnail has no icon: its error and the note, and the bundle is still a success.
    EXPECT_EQ(*result.get("ok"), JSONValue(true)) << result.encode();
    EXPECT_EQ(
        *result.get("notes"),
        JSONValue::array({"No app icon found: pass `icon` (a PNG of the app icon) to get the Product Hunt "
                          "thumbnail."}));
    EXPECT_EQ(result.get("folder")->stringValue(), folder.string());
    EXPECT_FALSE(fs::exists(take / "exports"));

    std::vector<std::string> videos;
    for (const JSONValue& file : *result.get("files")->asArray()) {
        videos.push_back(file.get("preset")->stringValue().value_or(""));
        const fs::path path = file.get("file")->stringValue().value_or("");
        EXPECT_EQ(path.parent_path(), folder);
        EXPECT_EQ(testing::stream(testing::ffprobe(path), "video").get("codec_name")->stringValue(), "h264");
    }
    EXPECT_EQ(videos, (std::vector<std::string>{"youtube_16x9", "x_16x9", "tiktok_9x16", "linkedin_16x9"}));

    bool thumbnail = false;
    for (const JSONValue& image : *result.get("images")->asArray()) {
        if (image.get("preset")->stringValue() == "producthunt_thumbnail") {
            thumbnail = true;
            EXPECT_TRUE(image.get("file")->isNull());
            continue;
        }
        const fs::path path = image.get("file")->stringValue().value_or("");
        EXPECT_EQ(path.parent_path(), folder / "images") << image.encode();
    }
    EXPECT_TRUE(thumbnail);

    std::ifstream in(folder / "README.md");
    const std::string readme(std::istreambuf_iterator<char>(in), {});
    const std::size_t launch = readme.find("\n## Launch sites\n");
    const std::size_t social = readme.find("\n## Social\n");
    ASSERT_NE(launch, std::string::npos);
    ASSERT_NE(social, std::string::npos);
    EXPECT_EQ(readme.find("## App Store"), std::string::npos);
    const auto section = [&](const std::string& name) {
        const std::size_t at = readme.find(name);
        return at == std::string::npos ? -1 : (at < social ? 1 : 2);
    };
    EXPECT_EQ(section("| `take-1-youtube_16x9.mp4` | 1920x1080, "), 1);
    EXPECT_EQ(section("| `images/take-1-og_image.png` | 1200x630 PNG |"), 1);
    for (const char* row :
         {"| `take-1-x_16x9.mp4` |", "| `take-1-tiktok_9x16.mp4` |", "| `take-1-linkedin_16x9.mp4` |"})
        EXPECT_EQ(section(row), 2) << row;
    EXPECT_EQ(readme.find("producthunt_thumbnail"), std::string::npos);
    // Each section is closed by its notes.
    EXPECT_LT(readme.find("- " + BundleReadme::sectionNotes(1).back()), social);
    EXPECT_TRUE(readme.ends_with("- " + BundleReadme::sectionNotes(2).back() + "\n"));
}

}  // namespace
}  // namespace clipmoor
