// Export bundles through the studio over real takes: what a refused bundle leaves untouched, an App
// Store folder for an iPhone take (App Preview, the required stills, README), and a video that fails.
#include <gtest/gtest.h>

#include <fstream>

#include "DemoCore/errors/ToolError.h"
#include "ExportKit/stills/ImageInfo.h"
#include "MediaIO/ComposedFrames.h"
#include "MediaIOTesting/MediaFixtures.h"
#include "StudioFixture.h"

namespace clipmoor {
namespace {

namespace fs = std::filesystem;
using testing::StudioFixture;
using testing::tapLog;

// A file that cannot be opened gives an empty string and no error, so a missing file shows up as a
// failed comparison.
std::string contents(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The studio with drawn frames in place of the compositor: what is judged here is the folder, not
// the picture.
StudioFixture::Options syntheticFrames() {
    return StudioFixture::Options{
        .musicBase = "",
        .frames = [](const RenderPlan& plan, const fs::path&) -> std::unique_ptr<ComposedFrameReader> {
            // Size, frame rate and number of frames still come from the render plan, so the
            // written video has the planned format and length. The path passed along is not used.
            return std::make_unique<SyntheticFrames>(plan.output.width, plan.output.height, plan.output.fps,
                                                     plan.frameCount());
        },
        .wrapSink = {}};
}

// A take long enough for an App Preview (15-30 s).
const fs::path& longMovie() {
    // Kept in a static, so the returned reference stays valid and later calls reuse the same path.
    // Width and height are even, which yuv420p needs because its colour planes have half the size.
    static const fs::path movie = testing::madeOnce(
        "studio-portrait-20s.mp4", {"-f", "lavfi", "-i", "testsrc2=size=390x844:rate=30:duration=20", "-c:v",
                                    "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p"});
    return movie;
}

std::vector<std::string> presetsOf(const JSONValue& list) {
    std::vector<std::string> out;
    // An entry whose preset is not a string becomes "?", so it makes a comparison fail instead of
    // shortening the list.
    for (const JSONValue& item : *list.asArray())
        out.push_back(item.get("preset")->stringValue().value_or("?"));
    return out;
}

TEST(ExportBundleTest, RefusalsComeBeforeAnythingIsWritten) {
    StudioFixture fixture(syntheticFrames());
    const fs::path take = fixture.addTake("demo", tapLog("take-1", 3));
    // The fixture's home is what ~ stands for in the arguments, so "~/repo" in the cases below
    // names this folder.
    const fs::path repository = fixture.home() / "repo";
    fs::create_directories(repository);
    const std::string foreign = "# My app\n\nHow to build it.\n";
    std::ofstream(repository / "README.md") << foreign;

    // The codes are the same throughout, so the part of the hint is what tells which check refused
    // the call. The last two cases reach the same foreign README by a ~ path and by an absolute
    // one, and the codec added to the last must not let it past the folder check.
    const struct {
        std::string arguments;
        std::string code;
        std::string hint;  // a part of it
    } cases[] = {
        {R"("bundle": "social")", "bad_request", "bundle must be app_store or launch."},
        {R"("bundle": "App_Store")", "bad_request", "bundle must be app_store or launch."},
        {R"("bundle": "launch", "screenshot_style": "fancy")", "bad_request",
         "screenshot_style must be raw or marketing."},
        {R"("bundle": "app_store", "out_dir": "kits/out")", "bad_request",
         "out_dir: use an absolute path or one that begins with ~/ (got kits/out)."},
        {R"("bundle": "launch", "icon": "icon.png")", "bad_request",
         "icon: use an absolute path or one that begins with ~/ (got icon.png)."},
        {R"("bundle": "launch", "icon": "~/no-icon.png")", "bad_request", "no-icon.png"},
        {R"("bundle": "app_store", "out_dir": "~/repo")", "bad_request",
         repository.string() + " already holds a README.md that Clipmoor did not write"},
        {R"("bundle": "launch", "out_dir": ")" + repository.string() + R"(", "codec": "prores_422_hq")",
         "bad_request", repository.string()},
    };
    for (const auto& c : cases) {
        const std::string json = R"({"take_id": "take-1", )" + c.arguments + "}";
        try {
            fixture.call("export", JSONValue::parse(json));
            // Reaching this line means the call was accepted. ADD_FAILURE records that and goes
            // on, so the remaining cases still run.
            ADD_FAILURE() << "no error for " << json;
        } catch (const ToolError& error) {
            EXPECT_EQ(error.code, c.code) << json;
            EXPECT_NE(error.hint.find(c.hint), std::string::npos) << error.hint;
        }
    }
    // Checked once after the loop, which covers the eight refusals together: no export folder, no
    // saved render settings, nothing added beside the foreign README, and no export still counted
    // as running.
    EXPECT_FALSE(fs::exists(take / "exports"));
    EXPECT_FALSE(fs::exists(take / "render.json"));
    EXPECT_EQ(std::distance(fs::directory_iterator(repository), fs::directory_iterator()), 1);
    EXPECT_EQ(contents(repository / "README.md"), foreign);
    EXPECT_EQ(fixture.studio().activeExports(), 0);
}

TEST(ExportBundleTest, AppStoreBundleOfAnIPhoneTake) {
    StudioFixture fixture(syntheticFrames());
    // Just past the App Preview's 15 s: every drawn frame costs.
    const fs::path take = fixture.addTake("demo", tapLog("take-1", 3, 16000));
    // The log says 16 s, so the recording has to last at least that long; the 20 s movie covers
    // it. Without `overwrite_existing` the copy would throw if the take already holds a raw.mov.
    fs::copy_file(longMovie(), take / "raw.mov", fs::copy_options::overwrite_existing);

    // `codec` is not a bundle's: the App Preview keeps its own.
    const JSONValue result = fixture.call(
        "export",
        JSONValue::parse(R"({"take_id": "take-1", "bundle": "app_store", "codec": "prores_422_hq"})"));
    // With no out_dir the folder lies under the take's exports, and its name has a hyphen where
    // the argument has an underscore.
    const fs::path folder = take / "exports" / "app-store";
    EXPECT_EQ(*result.get("ok"), JSONValue(true)) << result.encode();
    EXPECT_EQ(*result.get("notes"), JSONValue(JSONValue::Array{}));
    EXPECT_EQ(result.get("take_id")->stringValue(), "take-1");
    EXPECT_EQ(result.get("bundle")->stringValue(), "app_store");
    EXPECT_EQ(result.get("folder")->stringValue(), folder.string());
    EXPECT_EQ(result.get("readme")->stringValue(), (folder / "README.md").string());

    EXPECT_EQ(presetsOf(*result.get("files")), std::vector<std::string>{"app_preview_iphone"});
    const fs::path preview = folder / "take-1-app_preview_iphone.mp4";
    EXPECT_EQ(result.get("files")->asArray()->at(0).get("file")->stringValue(), preview.string());
    // The codec is read back from the written file with ffprobe, since the result alone would not
    // show that the requested ProRes was left aside.
    const JSONValue probe = testing::ffprobe(preview);
    EXPECT_EQ(testing::stream(probe, "video").get("codec_name")->stringValue(), "h264");

    const std::vector<std::string> stills = presetsOf(*result.get("images"));
    // An empty list would let the loop below pass without checking anything. The loop rules out
    // other presets and the two searches after it require both, so the number of pictures per
    // preset is left open.
    ASSERT_FALSE(stills.empty());
    for (const JSONValue& image : *result.get("images")->asArray()) {
        const std::string preset = image.get("preset")->stringValue().value_or("");
        EXPECT_TRUE(preset == "appstore_screenshot_iphone_69" || preset == "appstore_screenshot_iphone_63")
            << preset;
        const fs::path file = image.get("file")->stringValue().value_or("");
        EXPECT_EQ(file.parent_path(), folder / "images");
        EXPECT_EQ(ImageInfo::read(file).type, "public.png");
    }
    EXPECT_NE(std::find(stills.begin(), stills.end(), "appstore_screenshot_iphone_63"), stills.end());
    EXPECT_NE(std::find(stills.begin(), stills.end(), "appstore_screenshot_iphone_69"), stills.end());

    const std::string readme = contents(folder / "README.md");
    EXPECT_TRUE(readme.starts_with("# Demo take: launch and App Store files\n\nMade with Clipmoor."));
    EXPECT_NE(readme.find("## App Store\n"), std::string::npos);
    // Sections without files are left out, so an App Store bundle has neither of the other two
    // headings.
    EXPECT_EQ(readme.find("## Launch sites"), std::string::npos);
    EXPECT_EQ(readme.find("## Social"), std::string::npos);
    EXPECT_NE(readme.find("| `take-1-app_preview_iphone.mp4` | "), std::string::npos);
    EXPECT_NE(readme.find(", H.264 | App Store Connect → iPhone → App Previews"), std::string::npos);
    EXPECT_NE(readme.find("| `images/take-1-appstore_screenshot_iphone_69-01.png` | 1320x2868 PNG | "),
              std::string::npos);
}

TEST(ExportBundleTest, AFailedVideoIsReportedButNotListed) {
    StudioFixture fixture(syntheticFrames());
    // 12 s is too short for an App Preview: refused before any frame is drawn.
    const fs::path take = fixture.addTake("demo", tapLog("take-1", 2));
    const fs::path out = fixture.home() / "kit";
    fs::create_directories(out);
    // A README of an earlier run is ours to replace.
    std::ofstream(out / "README.md") << "# Old: launch and App Store files\n\nMade with Clipmoor. Old.\n";

    const JSONValue result = fixture.call(
        "export",
        JSONValue::parse(
            R"({"take_id": "take-1", "bundle": "app_store", "out_dir": "~/kit", "screenshot_style": "marketing"})"));
    // One failed video makes the whole result not ok, although the stills and the README are still
    // produced, as the checks below show.
    EXPECT_EQ(*result.get("ok"), JSONValue(false));
    EXPECT_EQ(result.get("folder")->stringValue(), out.string());
    const JSONValue& video = result.get("files")->asArray()->at(0);
    EXPECT_EQ(video.get("error")->stringValue(), "validation_failed");
    EXPECT_TRUE(video.get("file")->isNull());
    // A given out_dir takes the place of the take's own exports folder, which is not even created.
    EXPECT_FALSE(fs::exists(take / "exports"));

    const std::string readme = contents(out / "README.md");
    EXPECT_EQ(readme.find("take-1-app_preview"), std::string::npos);
    EXPECT_NE(readme.find("| `images/take-1-appstore_screenshot_iphone_63-01.png` |"), std::string::npos);
    EXPECT_TRUE(fs::is_regular_file(out / "images" / "take-1-appstore_screenshot_iphone_63-01.png"));
}

TEST(ExportBundleTest, StillsWithAPlainExportLandInTheSameFolder) {
    StudioFixture fixture(syntheticFrames());
    const fs::path take = fixture.addTake("demo", tapLog("take-1", 2));
    const JSONValue result = fixture.call(
        "export",
        JSONValue::parse(
            R"({"take_id": "take-1", "presets": ["linkedin_1x1"], "out_dir": "~/out", "screenshots": true})"));
    const fs::path out = fixture.home() / "out";
    EXPECT_EQ(*result.get("ok"), JSONValue(true));
    EXPECT_TRUE(fs::is_regular_file(out / "take-1-linkedin_1x1.mp4"));
    // The stills report an `ok` of their own next to the export's. With `screenshots` set to true
    // and no still preset named, the pictures are made for appstore_screenshot_iphone_69.
    const JSONValue& stills = *result.get("screenshots");
    EXPECT_EQ(*stills.get("ok"), JSONValue(true));
    EXPECT_EQ(stills.get("preset")->stringValue(), "appstore_screenshot_iphone_69");
    ASSERT_EQ(stills.get("files")->asArray()->size(), 2u);
    EXPECT_EQ(stills.get("files")->asArray()->at(0).stringValue(),
              (out / "take-1-appstore_screenshot_iphone_69-01.png").string());
    // The README belongs to bundles; a plain export leaves the folder without one.
    EXPECT_FALSE(fs::exists(out / "README.md"));
}

TEST(ExportBundleTest, VideoPresetsAndFolderNames) {
    TakeLog phone = tapLog("t", 1);
    TakeLog pad = phone;
    pad.target.device = "iPad Pro 13-inch";
    // The copy keeps the phone's device name and changes the kind alone. As app_preview_mac comes
    // out, the kind decides ahead of the device name.
    TakeLog mac = phone;
    mac.target.kind = TargetKind::macos;
    EXPECT_EQ(MediaStudio::bundleVideoPresets("app_store", phone),
              std::vector<std::string>{"app_preview_iphone"});
    EXPECT_EQ(MediaStudio::bundleVideoPresets("app_store", pad),
              std::vector<std::string>{"app_preview_ipad"});
    EXPECT_EQ(MediaStudio::bundleVideoPresets("app_store", mac), std::vector<std::string>{"app_preview_mac"});
    EXPECT_EQ(MediaStudio::bundleVideoPresets("launch", mac),
              (std::vector<std::string>{"youtube_16x9", "x_16x9", "tiktok_9x16", "linkedin_16x9"}));
    // An unknown bundle name gives an empty list here and no error; the refusal with a message is
    // made by the export call.
    EXPECT_TRUE(MediaStudio::bundleVideoPresets("social", phone).empty());
    EXPECT_EQ(MediaStudio::bundleFolderName("app_store"), "app-store");
    EXPECT_EQ(MediaStudio::bundleFolderName("launch"), "launch-kit");
}

}  // namespace
}  // namespace clipmoor
