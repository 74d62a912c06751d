// The README of an export folder: its text from videos and stills (sections, rows, sizes, notes),
// the paths it shows, the sections presets belong to, and which README.md it may replace.
#include <gtest/gtest.h>

#include <fstream>

#include "DemoCore/errors/ToolError.h"
#include "ExportKit/presets/ExportPreset.h"
#include "ExportKit/stills/ScreenshotPreset.h"
#include "ExportKit/studio/BundleReadme.h"
#include "TestSupport/TemporaryFolder.h"

namespace clipmoor {
namespace {

namespace fs = std::filesystem;
using StillFile = StillPipeline::File;

const fs::path folder = "/out/kit";
// Third line of a README, after the title and an empty line. Its opening words also mark a file as
// one that may be replaced, as the cases of OnlyItsOwnReadmeIsReplaced show, so a new wording must
// keep them or files written earlier are no longer recognised.
const std::string madeWith =
    "Made with Clipmoor. Every file below was checked against the platform's published limits (pixels, "
    "format, no transparency, sRGB, file size, length).";

ExportedFile video(const std::string& preset, std::optional<fs::path> url,
                   std::optional<MediaInfo> info = std::nullopt) {
    // No url stands for a video that failed, and such a file gets an error text in place of a
    // path. No info stands for a file whose facts are unknown; its row then falls back to the
    // preset's own size.
    ExportedFile file;
    file.preset = preset;
    file.url = std::move(url);
    file.info = std::move(info);
    if (!file.url)
        file.error = "The encoder stopped.";
    return file;
}

MediaInfo movie(std::int64_t width, std::int64_t height, double seconds, const std::string& codec) {
    MediaInfo info;
    info.width = width;
    info.height = height;
    info.durationSeconds = seconds;
    info.videoCodec = codec;
    return info;
}

StillFile still(const std::string& preset, std::optional<fs::path> file, std::optional<std::string> type) {
    StillFile out{.preset = preset, .file = std::move(file), .info = {}, .report = {}, .error = {}};
    if (type) {
        // With a type, the facts are filled from the preset's own pixel size, so the preset name
        // must be a known one. Without a type `info` stays empty, and the row then shows the
        // preset's name where the size would be.
        const ScreenshotPreset row = ScreenshotPreset::named(preset);
        out.info = ImageInfo{.width = row.width,
                             .height = row.height,
                             .type = *type,
                             .hasAlpha = false,
                             .colorModel = "RGB",
                             .profile = std::nullopt,
                             .dpi = 72,
                             .bitsPerComponent = 8,
                             .bytes = 1000};
    }
    if (!out.file)
        out.error = "needs the app icon";
    return out;
}

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::size_t start = 0;
    // `end` is set inside the condition, and the search restarts one past each newline. What
    // follows the last newline is added after the loop, so a text that ends with a newline gives
    // an empty last entry.
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        out.push_back(text.substr(start, end - start));
    out.push_back(text.substr(start));
    return out;
}

std::vector<std::string> headings(const std::string& text) {
    std::vector<std::string> out;
    for (const std::string& line : lines(text)) {
        if (line.starts_with("## "))
            out.push_back(line.substr(3));
    }
    return out;
}

// The table rows of one section, in order.
std::vector<std::string> rows(const std::string& text, const std::string& section) {
    // Each heading sets `inside` anew, on for the wanted section and off for another. Rows are
    // recognised by the backtick that opens the file name, which leaves out the column titles and
    // the dashed line under them. A section that is not there gives an empty list.
    std::vector<std::string> out;
    bool inside = false;
    for (const std::string& line : lines(text)) {
        if (line.starts_with("## "))
            inside = line == "## " + section;
        else if (inside && line.starts_with("| `"))
            out.push_back(line);
    }
    return out;
}

TEST(BundleReadmeTest, AnAppStoreSetIsOneSectionWithItsRowsAndNotes) {
    const std::string text = BundleReadme::text(
        "Notes",
        {video("app_preview_iphone", folder / "t-app_preview_iphone.mp4", movie(886, 1920, 25.04, "avc1"))},
        {still("appstore_screenshot_iphone_69", folder / "images" / "t-69-01.png", "public.png")}, folder);
    std::string expected =
        "# Notes: launch and App Store files\n\n" + madeWith +
        "\n\n## App Store\n\n| File | Size | Where it goes |\n| --- | --- | --- |\n"
        "| `t-app_preview_iphone.mp4` | 886x1920, 25.0 s, H.264 | App Store Connect → iPhone → App "
        "Previews (15-30 s, up to 3 per size). |\n"
        "| `images/t-69-01.png` | 1320x2868 PNG | " +
        ScreenshotPreset::named("appstore_screenshot_iphone_69").usage + " |\n\n";
    for (const std::string& note : BundleReadme::sectionNotes(0))
        expected += "- " + note + "\n";
    EXPECT_EQ(text, expected);
    // Usage texts and notes in `expected` are read from the code under test and would follow a
    // change there, so this fixed phrase is the check that some of that wording is really present.
    EXPECT_NE(text.find("the 6.3\" class"), std::string::npos);
}

TEST(BundleReadmeTest, FilesGoToTheirSectionsAndOnlyWrittenKnownOnesAreListed) {
    const std::vector<ExportedFile> videos{
        video("youtube_16x9", folder / "t-youtube_16x9.mp4"),  // no facts: the preset's size
        video("x_16x9", folder / "t-x_16x9.mp4", movie(1920, 1080, 12.04, "hvc1")),
        video("tiktok_9x16", std::nullopt),                // failed
        video("made_up", folder / "t-made_up.mp4"),        // unknown preset
        video("readme_gif", folder / "t-readme_gif.gif"),  // no destination of its own
        video("linkedin_16x9", "/elsewhere/t-linkedin_16x9.mp4", movie(1920, 1080, 9.96, "avc1")),
    };
    const std::vector<StillFile> stills{
        still("og_image", folder / "images" / "t-og_image.jpg", "public.jpeg"),
        still("betalist_screenshot", folder / "images" / "t-betalist_screenshot-01.png", std::nullopt),
        still("producthunt_thumbnail", std::nullopt, std::nullopt),
        still("x_card", folder / "images" / "t-x_card.png", "public.png"),
    };
    const std::string text = BundleReadme::text("Demo", videos, stills, folder);

    EXPECT_EQ(headings(text), (std::vector<std::string>{"Launch sites", "Social"}));
    const ScreenshotPreset og = ScreenshotPreset::named("og_image");
    const ScreenshotPreset betalist = ScreenshotPreset::named("betalist_screenshot");
    // Videos come before stills, and within each group the order passed in is kept. The first
    // video has no facts, so its size comes from the preset, and length and codec are left out;
    // the BetaList still without facts shows its preset name.
    EXPECT_EQ(
        rows(text, "Launch sites"),
        (std::vector<std::string>{
            "| `t-youtube_16x9.mp4` | 1920x1080 | Upload to YouTube, then paste the link in Product Hunt's "
            "launch form (it adds video by link, not by file). BetaList, DevHunt and Peerlist also take "
            "the YouTube link. |",
            "| `images/t-og_image.jpg` | 1200x630 JPEG | " + og.usage + " |",
            "| `images/t-betalist_screenshot-01.png` | " + betalist.name + " | " + betalist.usage + " |",
        }));
    const ScreenshotPreset xImage = ScreenshotPreset::named("x_card");
    // 12.04 s becomes 12.0 and 9.96 s becomes 10.0. The codec tag avc1 is shown as H.264, while
    // hvc1 appears as it is. The LinkedIn file lies outside the folder, so its full path is shown.
    EXPECT_EQ(
        rows(text, "Social"),
        (std::vector<std::string>{
            "| `t-x_16x9.mp4` | 1920x1080, 12.0 s, hvc1 | X post video (attach the file). |",
            "| `t-readme_gif.gif` | 540x960 | README / pull request GIF |",
            "| `/elsewhere/t-linkedin_16x9.mp4` | 1920x1080, 10.0 s, H.264 | LinkedIn post video. |",
            "| `images/t-x_card.png` | " + ScreenshotPreset::PixelSize{xImage.width, xImage.height}.text() +
                " PNG | " + xImage.usage + " |",
        }));
    // Each section closes with its notes and an empty line; the text ends with one newline.
    const std::string launchNotes = "\n\n- " + BundleReadme::sectionNotes(1).front() + "\n";
    EXPECT_NE(text.find(launchNotes), std::string::npos);
    EXPECT_TRUE(text.ends_with("- " + BundleReadme::sectionNotes(2).back() + "\n"));
    // Searched in the whole text, since `rows` would miss a file listed under an unexpected
    // section.
    EXPECT_EQ(text.find("made_up"), std::string::npos);
    EXPECT_EQ(text.find("t-tiktok"), std::string::npos);
}

TEST(BundleReadmeTest, NothingWrittenLeavesTitleAndMadeWithLine) {
    EXPECT_EQ(BundleReadme::text("Empty", {video("x_16x9", std::nullopt)},
                                 {still("producthunt_thumbnail", std::nullopt, std::nullopt)}, folder),
              "# Empty: launch and App Store files\n\n" + madeWith + "\n");
}

TEST(BundleReadmeTest, RelativePaths) {
    // A path is shortened when the file lies below the folder. Dots are resolved, a slash at the
    // end of the folder makes no difference, and whole path parts are what counts: /out/kit2 is
    // not inside /out/kit although the text begins the same. The folder itself is shown in full.
    const struct {
        fs::path file;
        fs::path folder;
        std::string shown;
    } cases[] = {
        {"/out/kit/a.mp4", "/out/kit", "a.mp4"},
        {"/out/kit/images/a.png", "/out/kit/", "images/a.png"},
        {"/out/kit/./images/../a.mp4", "/out/kit", "a.mp4"},
        {"/out/kit2/a.mp4", "/out/kit", "/out/kit2/a.mp4"},  // a sibling sharing the prefix
        {"/out/a.mp4", "/out/kit", "/out/a.mp4"},
        {"/out/kit", "/out/kit", "/out/kit"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(BundleReadme::relativePath(c.file, c.folder), c.shown) << c.file;
}

TEST(BundleReadmeTest, SectionsOfVideoPresets) {
    for (const ExportPreset& preset : ExportPreset::all()) {
        // Social presets belong to section 2, except youtube_16x9, which goes with the launch
        // sites in section 1; the other families belong to the App Store section 0. The loop runs
        // over the complete preset list, so a newly added preset must fit this rule or extend it.
        int expected = 2;
        if (preset.family != ExportPreset::Family::social)
            expected = 0;
        else if (preset.id == "youtube_16x9")
            expected = 1;
        EXPECT_EQ(preset.bundleSection(), expected) << preset.id;
    }
    EXPECT_EQ(ExportPreset::named("appstore_header").bundleSection(), 0);
    EXPECT_EQ(ExportPreset::named("readme_gif").bundleSection(), 2);
}

TEST(BundleReadmeTest, OnlyItsOwnReadmeIsReplaced) {
    const std::string ours = BundleReadme::text("Old", {}, {}, folder);
    // A README counts as its own when the first line has the form of the title and the third
    // begins the made-with sentence; the title's name may differ and later text may have been
    // edited. An empty file does not qualify, so it is kept like a stranger's.
    const struct {
        const char* name;
        std::optional<std::string> content;  // none: no README.md
        bool replaceable;
    } cases[] = {
        {"missing", std::nullopt, true},
        {"ours", ours, true},
        {"ours saved with CRLF", "# Old: launch and App Store files\r\n\r\nMade with Clipmoor. Edited.\r\n",
         true},
        {"a project's README", "# My project\n\nBuild with make.\n", false},
        {"empty", "", false},
        {"title only", "# X: launch and App Store files\n", false},
        {"made-with on the wrong line", "# X: launch and App Store files\nMade with Clipmoor.\n\n", false},
        {"title not first", "\n# X: launch and App Store files\n\nMade with Clipmoor.\n", false},
    };
    for (const auto& c : cases) {
        clipmoor::testing::TemporaryFolder temporary("clipmoor-readme");
        const fs::path out = temporary / "out";
        fs::create_directories(out);
        // Binary mode keeps the CRLF case byte for byte. The stream is a temporary that closes at
        // the end of the statement, so the content is in the file before `write` looks at it.
        if (c.content)
            std::ofstream(out / "README.md", std::ios::binary) << *c.content;
        try {
            BundleReadme::write("New", {}, {}, out);
            EXPECT_TRUE(c.replaceable) << c.name;
            std::ifstream written(out / "README.md");
            EXPECT_EQ(std::string(std::istreambuf_iterator<char>(written), {}),
                      BundleReadme::text("New", {}, {}, out))
                << c.name;
        } catch (const ToolError& error) {
            EXPECT_FALSE(c.replaceable) << c.name;
            EXPECT_EQ(error.code, "bad_request") << c.name;
            EXPECT_NE(error.hint.find(out.string()), std::string::npos) << error.hint;
            std::ifstream kept(out / "README.md", std::ios::binary);
            EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), *c.content) << c.name;
        }
    }
}

TEST(BundleReadmeTest, AnythingElseNamedReadmeIsKept) {
    clipmoor::testing::TemporaryFolder temporary("clipmoor-readme");
    fs::create_directories(temporary / "a" / "README.md");
    EXPECT_THROW(BundleReadme::requireReplaceable(temporary / "a"), ToolError);
    fs::create_directories(temporary / "b");
    // The link's target does not exist. `fs::exists` follows links and would report nothing there,
    // so the check has to look at the entry itself to see that the name is taken.
    fs::create_symlink(temporary / "missing.md", temporary / "b" / "README.md");
    EXPECT_THROW(BundleReadme::requireReplaceable(temporary / "b"), ToolError);
    // A folder that does not exist yet is created with the README.
    const fs::path fresh = temporary / "c" / "d";
    EXPECT_EQ(BundleReadme::write("T", {}, {}, fresh), fresh / "README.md");
    EXPECT_TRUE(fs::is_regular_file(fresh / "README.md"));
}

}  // namespace
}  // namespace clipmoor
