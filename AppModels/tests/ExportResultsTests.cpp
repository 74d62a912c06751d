// The results strip's rows and texts from a run's outputs.

#include <gtest/gtest.h>

#include <limits>

#include "AppModels/editor/ExportResults.h"

namespace clipmoor {
namespace {

// Width, height, rate and length are filled in even when url is nullopt, so a row for a file that
// was not kept still has facts it could show. A test that expects other text for such a row
// therefore also proves which source wins.
ExportedFile video(const std::string& preset, std::optional<std::filesystem::path> url, double fps = 60,
                   double seconds = 24.5) {
    ExportedFile file;
    file.preset = preset;
    file.url = std::move(url);
    MediaInfo info;
    info.width = 1920;
    info.height = 1080;
    info.fps = fps;
    info.durationSeconds = seconds;
    file.info = info;
    return file;
}

// Type and path are set independently, so a test can pair a type with a file extension that does
// not match it. The size stays 1290 by 2796, and the error and the report keep their defaults.
MediaStudio::StillFile still(const std::string& preset, std::optional<std::filesystem::path> file,
                             const std::string& type) {
    MediaStudio::StillFile out;
    out.preset = preset;
    out.file = std::move(file);
    ImageInfo info;
    info.width = 1290;
    info.height = 2796;
    info.type = type;
    out.info = info;
    return out;
}

TEST(ExportResultRows, DetailIsTheErrorElseTheFacts) {
    // NaN and infinity, like the finite 1e300, have no integer value to convert to, so of() must
    // drop such a rate or length together with its separator. Only the size then remains.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // Rounding has to come before the split into minutes: 59.96 s becomes 60.0 and reads 1:00.0,
    // not 0:60.0, and 125.04 s becomes 2:05.0. Rates go to the nearest whole number with halves
    // up, so 24.5 reads 25 and 24.49 reads 24.
    const struct {
        const char* name;
        ExportedFile file;
        const char* detail;
    } cases[] = {
        {"facts", video("x_16x9", "/e/x.mp4"), "1920\u00D71080 \u00B7 60 fps \u00B7 0:24.5"},
        {"rounded rate, tenths", video("x_16x9", "/e/x.mp4", 29.97, 12.34),
         "1920\u00D71080 \u00B7 30 fps \u00B7 0:12.3"},
        {"half rounds away", video("x_16x9", "/e/x.mp4", 24.5, 59.96),
         "1920\u00D71080 \u00B7 25 fps \u00B7 1:00.0"},
        {"minutes", video("x_16x9", "/e/x.mp4", 24.49, 125.04), "1920\u00D71080 \u00B7 24 fps \u00B7 2:05.0"},
        {"no number from NaN or infinity", video("x_16x9", "/e/x.mp4", nan, inf), "1920\u00D71080"},
        {"huge rate", video("x_16x9", "/e/x.mp4", 1e300, -inf), "1920\u00D71080"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ExportResultRow::of(c.file).detail, c.detail);
    }
    // The info from video() is still set here, so the row shows that an error takes precedence
    // over the size, rate and length.
    ExportedFile rejected = video("app_preview_iphone", std::nullopt);
    rejected.error = "validation_failed";
    // Each failure is a code and a message; the row keeps just the messages, in the report's
    // order.
    rejected.report.failures = {{"too_long", "Longer than 30 s."}, {"fps", "Over 30 fps."}};
    const ExportResultRow row = ExportResultRow::of(rejected);
    EXPECT_EQ(row.detail, "The written file broke the preset's rules and was removed.")
        << "the code of a removed file is said in words";
    EXPECT_EQ(row.failures, (std::vector<std::string>{"Longer than 30 s.", "Over 30 fps."}));
    EXPECT_EQ(row.name(), "app_preview_iphone");
    EXPECT_EQ(row.id(), "app_preview_iphone");
    EXPECT_EQ(row.condition(), ExportResultRow::Condition::failed);
    // A file with neither error nor info gives an empty detail, not a size of zeros.
    ExportedFile bare;
    bare.preset = "x_1x1";
    bare.url = "/e/b.mp4";
    EXPECT_EQ(ExportResultRow::of(bare).detail, "");
}

// The type decides, not the path. It has to be exactly "public.png" to read PNG: the third still
// has the type "PNG" and falls to JPEG like any other text.
TEST(ExportResultRows, StillsNamePngOrElseJpeg) {
    EXPECT_EQ(ExportResultRow::of(still("og_image", "/e/s/og.png", "public.png")).detail,
              "1290\u00D72796 \u00B7 PNG");
    EXPECT_EQ(ExportResultRow::of(still("og_image", "/e/s/og.jpg", "public.jpeg")).detail,
              "1290\u00D72796 \u00B7 JPEG");
    EXPECT_EQ(ExportResultRow::of(still("og_image", "/e/s/og.x", "PNG")).detail,
              "1290\u00D72796 \u00B7 JPEG");
}

TEST(ExportResultRows, SummaryFailedCountAndWhereToReveal) {
    const auto good = [](const char* preset, const char* path) { return video(preset, path); };
    // This video has both a file and failures. It still needs a look, and its two failures count
    // as one failed row.
    ExportedFile looked = video("tiktok_9x16", "/e/t.mp4");
    looked.report.failures = {{"a", "One."}, {"b", "Two."}};
    // The exported number is the rows less the failed ones, so two rows with two failures read "0
    // exported, 2 need a look". The folder to reveal is that of the first row with a file: "/e"
    // when a video was kept, "/e/shots" when just the still was, nullopt when nothing was.
    struct Case {
        const char* name;
        std::vector<ExportedFile> videos;
        std::vector<MediaStudio::StillFile> stills;
        std::size_t failed;
        const char* summary;
        std::optional<std::filesystem::path> reveal;
    };
    const std::vector<Case> cases{
        {"one file", {good("x_16x9", "/e/x.mp4")}, {}, 0, "Exported 1 file", "/e"},
        {"two files",
         {good("x_16x9", "/e/x.mp4")},
         {still("og_image", "/e/shots/og.png", "public.png")},
         0,
         "Exported 2 files",
         "/e"},
        {"a file that needs a look counts once",
         {good("x_16x9", "/e/x.mp4"), looked},
         {},
         1,
         "1 exported, 1 need a look",
         "/e"},
        {"all failed",
         {video("x_16x9", std::nullopt)},
         {still("og_image", std::nullopt, "public.png")},
         2,
         "0 exported, 2 need a look",
         std::nullopt},
        {"only stills kept",
         {video("x_16x9", std::nullopt)},
         {still("og_image", "/e/shots/og.png", "public.png")},
         1,
         "1 exported, 1 need a look",
         "/e/shots"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto rows = exportResultRows(c.videos, c.stills);
        // An ASSERT, because front() below needs at least one row. Videos come before stills,
        // which is why the first title is the first video's preset.
        ASSERT_EQ(rows.size(), c.videos.size() + c.stills.size());
        EXPECT_EQ(rows.front().title, c.videos.empty() ? c.stills.front().preset : c.videos.front().preset);
        EXPECT_EQ(failedCount(rows), c.failed);
        EXPECT_EQ(exportSummary(rows), c.summary);
        EXPECT_EQ(exportRevealFolder(rows), c.reveal);
    }
}

// The sum of the fractions is divided by the larger of the ticked count and the number of reports.
// 1.0 + 0.5 over 3 ticked is 0.5; four reports adding up to 2.0 with 1 ticked are divided by 4,
// again 0.5. One report with 0 ticked is divided by 1, which avoids a division by zero.
TEST(ExportProgressValue, SharesOverTheLargerOfTickedAndReported) {
    EXPECT_EQ(exportProgressValue({}, 3), 0);
    EXPECT_DOUBLE_EQ(exportProgressValue({{"a", 1.0}, {"b", 0.5}}, 3), 0.5);
    EXPECT_DOUBLE_EQ(exportProgressValue({{"a", 1.0}, {"b", 0.5}, {"c", 0.0}, {"d", 0.5}}, 1), 0.5);
    EXPECT_DOUBLE_EQ(exportProgressValue({{"a", 0.5}}, 0), 0.5);
    EXPECT_EQ(exportingText(3), "Exporting 3 items\u2026");
    EXPECT_EQ(exportingText(1), "Exporting 1 item\u2026");
}

}  // namespace
}  // namespace clipmoor
