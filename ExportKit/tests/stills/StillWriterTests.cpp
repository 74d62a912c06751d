/*
 * Covers a still from encoding to acceptance: the choice of format and JPEG quality under a byte
 * limit, the flattening of transparency, the facts read back from a file, and the findings of the
 * validator. A write leaves a pending file under a temporary path; commit gives it its real name,
 * and dropping it without a commit removes it. Most expected sizes are measured with the encoder
 * itself at run time, so the tests do not depend on the byte counts of one encoder. Some tests
 * also need the command-line tools identify and convert from ImageMagick.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <functional>

#include "DemoCore/errors/ToolError.h"
#include "ExportKit/stills/ImageInfo.h"
#include "ExportKit/stills/ImageValidator.h"
#include "ExportKit/stills/ImageWriter.h"
#include "ExportKit/stills/StillComposer.h"
#include "MediaIO/Stills.h"
#include "MediaIOTesting/GIFDecode.h"
#include "TestSupport/TemporaryFolder.h"

namespace clipmoor {
namespace {

namespace fs = std::filesystem;

// Opaque noise that PNG and JPEG cannot shrink much.
Bitmap noiseImage(int width, int height, unsigned seed = 7) {
    Bitmap bitmap(width, height);
    for (int y = 0; y < height; ++y) {
        std::uint8_t* row = bitmap.row(y);
        for (int x = 0; x < width; ++x) {
            for (int c = 0; c < 3; ++c) {
                // A linear congruential step. Unsigned arithmetic wraps by definition, so one seed
                // gives the same picture on every run. The value is taken from bit 16 upwards
                // because the lowest bits of such a generator repeat after a few steps and would
                // compress well.
                seed = seed * 1103515245u + 12345u;
                row[4 * x + c] = static_cast<std::uint8_t>(seed >> 16);
            }
            row[4 * x + 3] = 255;
        }
    }
    return bitmap;
}

// Starts from a real preset and replaces just the two fields that the writer tests vary. Its pixel
// size plays no part in them: pictures of 96 × 64 or 32 × 32 are written without complaint.
ScreenshotPreset presetWith(std::vector<ImageFormat> formats, std::optional<std::int64_t> maxBytes) {
    ScreenshotPreset preset = ScreenshotPreset::named("og_image");
    preset.formats = std::move(formats);
    preset.maxBytes = maxBytes;
    return preset;
}

// GoogleTest builds a new fixture for each test, so each gets its own folder. The folder is a
// member and outlives the pending files, which are local to the test body.
struct StillWriterTest : ::testing::Test {
    clipmoor::testing::TemporaryFolder folder;
};

TEST_F(StillWriterTest, FormatChoiceAndTheByteLimit) {
    const Bitmap noise = noiseImage(96, 64);
    // Encodes the same picture directly, so a later match in byte count tells which format and
    // quality the writer settled on.
    const auto pngBytes = static_cast<std::int64_t>(Stills::encode(noise.view(), StillFormat::png).size());
    const auto jpegAt = [&](double q) {
        return static_cast<std::int64_t>(Stills::encode(noise.view(), StillFormat::jpeg, q).size());
    };
    // The limit below has meaning only if the size falls from 0.86 to 0.8. Their average then lies
    // below the first size and not below the second, so 0.86 is rejected and 0.8 is the first to
    // fit.
    ASSERT_GT(jpegAt(0.86), jpegAt(0.8));
    const std::int64_t between = (jpegAt(0.86) + jpegAt(0.8)) / 2;

    struct Case {
        const char* name;
        std::vector<ImageFormat> formats;
        std::optional<std::int64_t> maxBytes;
        std::optional<ImageFormat> requested;
        const char* extension;
        std::int64_t bytes;
    };
    using F = ImageFormat;
    // The requested format is a wish: it gives way when the preset does not list it, or when a PNG
    // is over the limit and JPEG is allowed. The JPEG then starts at 0.92 again. When nothing
    // fits, the last attempt is kept and no error is raised; a file that is too large is left for
    // the validator to report.
    for (const Case& c : {
             Case{"png asked, only jpeg listed", {F::jpeg}, std::nullopt, F::png, ".jpg", jpegAt(0.92)},
             Case{"no format: the first listed",
                  {F::png, F::jpeg},
                  std::nullopt,
                  std::nullopt,
                  ".png",
                  pngBytes},
             Case{"jpeg first when asked for nothing",
                  {F::jpeg, F::png},
                  std::nullopt,
                  std::nullopt,
                  ".jpg",
                  jpegAt(0.92)},
             Case{"the ladder stops at the first fit", {F::jpeg}, between, F::jpeg, ".jpg", jpegAt(0.8)},
             Case{
                 "a fit exactly at the limit passes", {F::jpeg}, jpegAt(0.92), F::jpeg, ".jpg", jpegAt(0.92)},
             Case{"still too large at 0.55: kept", {F::jpeg}, 100, F::jpeg, ".jpg", jpegAt(0.55)},
             Case{"png over the limit becomes jpeg",
                  {F::png, F::jpeg},
                  pngBytes - 1,
                  F::png,
                  ".jpg",
                  jpegAt(0.92)},
             Case{"png-only preset keeps its large png", {F::png}, 100, F::png, ".png", pngBytes},
         }) {
        SCOPED_TRACE(c.name);
        const fs::path location = folder.path() / c.name;
        auto pending =
            ImageWriter::write(noise.view(), presetWith(c.formats, c.maxBytes), c.requested, location);
        // The extension is added to the end of the name as text. Replacing an extension would go
        // wrong for "still too large at 0.55: kept", where the part after the dot would be taken
        // for one.
        EXPECT_EQ(pending->target(), fs::path(location.string() + c.extension));
        EXPECT_EQ(ImageWriter::fileSize(pending->temporaryPath()), c.bytes);
        EXPECT_FALSE(fs::exists(pending->target())) << "nothing takes the real name before the commit";
        // When the PNG was dropped in favour of a JPEG, the attempt must not leave a .png under
        // the real name.
        EXPECT_FALSE(fs::exists(location.string() + ".png") && std::string(c.extension) == ".jpg");
        pending->commit();
        EXPECT_EQ(ImageWriter::fileSize(pending->target()), c.bytes);
    }
}

TEST_F(StillWriterTest, TheJPEGLadderIsSeenByAnOutsideJudge) {
    const Bitmap noise = noiseImage(200, 150, 3);
    const auto size = [&](double q) {
        return static_cast<std::int64_t>(Stills::encode(noise.view(), StillFormat::jpeg, q).size());
    };
    const double ladder[] = {0.92, 0.86, 0.8, 0.72, 0.64, 0.55};
    for (std::size_t step = 0; step < std::size(ladder); ++step) {
        SCOPED_TRACE(ladder[step]);
        // The limit is the exact size at this quality, so the larger files of the earlier steps
        // are refused and this one just fits. Six limits thus stop the ladder once at each of its
        // steps.
        auto pending = ImageWriter::write(noise.view(), presetWith({ImageFormat::jpeg}, size(ladder[step])),
                                          std::nullopt, folder.path() / ("q" + std::to_string(step)));
        pending->commit();
        // identify estimates the quality from the tables stored in the JPEG, so this check does
        // not rely on the encoder's own byte counts.
        const std::string quality =
            clipmoor::testing::runTool("identify", {"-format", "%Q", pending->target().string()});
        // Rounded, not cut, because a product such as 0.55 × 100 need not be an exact whole number
        // in floating point.
        EXPECT_EQ(quality, std::to_string(static_cast<int>(std::lround(ladder[step] * 100))));
    }
}

TEST_F(StillWriterTest, AFailedOrDroppedStillLeavesTheEarlierFileIntact) {
    const fs::path location = folder.path() / "shot";
    auto first = ImageWriter::write(noiseImage(32, 32, 1).view(),
                                    presetWith({ImageFormat::png}, std::nullopt), std::nullopt, location);
    first->commit();
    const std::string before = clipmoor::testing::readBytes(first->target());
    {
        // Uses the same location as the first still but is not committed. It goes out of scope at
        // the closing brace, which is what drops it.
        auto rejected =
            ImageWriter::write(noiseImage(32, 32, 2).view(), presetWith({ImageFormat::png}, std::nullopt),
                               std::nullopt, location);
        // Shows that the second picture really has other bytes; otherwise an overwritten file
        // would look the same as an untouched one.
        EXPECT_NE(clipmoor::testing::readBytes(rejected->temporaryPath()), before);
    }
    EXPECT_EQ(clipmoor::testing::readBytes(location.string() + ".png"), before);
    // The committed shot.png is the one entry that may remain. Counting the folder finds a
    // leftover whatever its temporary name was.
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(folder.path()))
        ++entries;
    EXPECT_EQ(entries, 1u) << "the dropped still left its temporary file";

    // An empty picture cannot be encoded: a coded error, nothing written.
    try {
        // The failure has to come before the earlier file is touched, so the same location is used
        // again and its bytes are compared once more after the catch.
        ImageWriter::write(ImageView{}, presetWith({ImageFormat::png}, std::nullopt), std::nullopt, location);
        FAIL() << "encoded an empty picture";
    } catch (const ToolError& error) {
        EXPECT_EQ(error.code, "internal");
        EXPECT_EQ(error.hint, "png encoding failed.");
    }
    EXPECT_EQ(clipmoor::testing::readBytes(location.string() + ".png"), before);
}

// Catches an alpha channel reaching the file, or transparency coming out black.
TEST_F(StillWriterTest, TransparentPicturesAreFlattenedOnWhite) {
    Bitmap picture(4, 2);  // transparent black, one opaque red pixel, one half-transparent blue pixel
    picture.row(0)[4 * 1 + 2] = 255;
    picture.row(0)[4 * 1 + 3] = 255;
    // Bytes are in the order blue, green, red, alpha, with colours already multiplied by alpha.
    // Half-transparent full blue is therefore 128 in both blue and alpha, not 255 in blue.
    picture.row(1)[4 * 2 + 0] = 128;
    picture.row(1)[4 * 2 + 3] = 128;
    const Bitmap flat = ImageWriter::opaqueSRGB(picture.view());
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(flat.row(y)[4 * x + 3], 255);
    EXPECT_EQ(flat.row(0)[0], 255);  // white where nothing was
    EXPECT_EQ(flat.row(0)[4 + 2], 255);
    EXPECT_EQ(flat.row(0)[4 + 1], 0);         // red stays red
    EXPECT_NEAR(flat.row(1)[8 + 0], 255, 1);  // blue over white
    // White shows through with weight 255 - 128 = 127. Blue becomes 128 + 127 = 255 and red 0 +
    // 127 = 127, which is a light blue. The tolerance of 1 allows for either way of rounding.
    EXPECT_NEAR(flat.row(1)[8 + 2], 127, 1);

    // Repeats the check through the whole write. The file must have no alpha channel at all, which
    // is stricter than an alpha channel filled with 255. The temporary file is enough to read, so
    // nothing is committed.
    auto pending = ImageWriter::write(picture.view(), presetWith({ImageFormat::png}, std::nullopt),
                                      std::nullopt, folder.path() / "alpha");
    const ImageInfo info = ImageInfo::read(pending->temporaryPath());
    EXPECT_FALSE(info.hasAlpha);
    const Bitmap back = Stills::decode(pending->temporaryPath());
    EXPECT_EQ(back.row(0)[0], 255);
    EXPECT_EQ(back.row(0)[3], 255);
}

TEST(StillCanvasTests, ACanvasIsOpaqueAndBadSizesAreCodedErrors) {
    auto canvas = StillComposer::bitmap(3, 2);
    canvas.fill(0, 0, 1);
    const Bitmap image = canvas.image();
    ASSERT_EQ(image.width(), 3);
    // Reads the last pixel of the last row, so a fill that stops short would be noticed. Byte 0 is
    // blue, matching the fill of 0, 0, 1.
    EXPECT_EQ(image.row(1)[4 * 2 + 0], 255);
    EXPECT_EQ(image.row(1)[4 * 2 + 3], 255);
    // One zero side, one negative side and one that is too long. The last would take only about
    // 1.6 MB (40000 × 10 × 4 bytes), so it is refused for its length and not for its memory.
    for (const auto& [w, h] : std::vector<std::pair<int, int>>{{0, 5}, {5, -1}, {40000, 10}}) {
        try {
            StillComposer::bitmap(w, h);
            ADD_FAILURE() << w << "x" << h;
        } catch (const ToolError& error) {
            EXPECT_EQ(error.code, "internal");
            EXPECT_EQ(error.hint,
                      "Could not create a " + std::to_string(w) + "x" + std::to_string(h) + " bitmap.");
        }
    }
}

// ---- Facts and their JSON ---------------------------------------------------------------------

TEST_F(StillWriterTest, FactsOfWrittenAndOutsideFiles) {
    // encode takes the full path with its extension, whereas write adds the extension to the
    // location it is given.
    auto png = ImageWriter::encode(noiseImage(20, 10).view(), ImageFormat::png, std::nullopt,
                                   folder.path() / "a.png");
    const ImageInfo written = ImageInfo::read(png->temporaryPath());
    EXPECT_EQ(written.width, 20);
    EXPECT_EQ(written.type, "public.png");
    EXPECT_EQ(written.colorModel, "RGB");
    EXPECT_EQ(written.profile, "sRGB IEC61966-2.1");
    ASSERT_TRUE(written.dpi.has_value());
    // PNG stores resolution as whole pixels per metre. 72 dpi becomes 2835, which reads back as
    // about 72.009, so an exact comparison would fail; the JSON below gives the whole number 72.
    EXPECT_NEAR(*written.dpi, 72, 0.01);
    EXPECT_EQ(written.bitsPerComponent, 8);
    EXPECT_EQ(written.bytes, ImageWriter::fileSize(png->temporaryPath()));
    const JSONValue json = written.json();
    EXPECT_EQ(json, JSONValue::object({{"size", "20x10"},
                                       {"format", "png"},
                                       {"alpha", false},
                                       {"color", "RGB (sRGB IEC61966-2.1)"},
                                       {"dpi", 72},
                                       {"bytes", written.bytes}}));

    // Made elsewhere: 16-bit with alpha, grey without a profile or resolution.
    const fs::path deep = folder.path() / "deep.png";
    const fs::path grey = folder.path() / "grey.png";
    // The PNG64 prefix makes convert keep 16 bits per channel and an alpha channel, even though
    // plain red needs neither.
    clipmoor::testing::runTool(
        "convert", {"-size", "4x4", "xc:red", "-alpha", "on", "-depth", "16", "PNG64:" + deep.string()});
    clipmoor::testing::runTool("convert", {"-size", "4x4", "xc:gray50", "-strip", "PNG8:" + grey.string()});
    const ImageInfo deepInfo = ImageInfo::read(deep);
    EXPECT_EQ(deepInfo.bitsPerComponent, 16);
    EXPECT_TRUE(deepInfo.hasAlpha);

    // Filled by hand to show how gaps are written: a missing resolution stays in the object as
    // null, and without a profile the colour has no brackets after the model.
    ImageInfo bare;
    bare.width = 4;
    bare.height = 4;
    bare.type = "public.tiff";
    bare.colorModel = "Gray";
    EXPECT_EQ(bare.json(), JSONValue::object({{"size", "4x4"},
                                              {"format", "jpeg"},
                                              {"alpha", false},
                                              {"color", "Gray"},
                                              {"dpi", nullptr},
                                              {"bytes", 0}}));

    try {
        ImageInfo::read(folder.path() / "missing.png");
        FAIL();
    } catch (const ToolError& error) {
        // The message has the file name alone, without the folder it was looked for in.
        EXPECT_EQ(error.hint, "Could not read missing.png.");
    }
}

// ---- Validation -------------------------------------------------------------------------------

ImageInfo goodInfo(std::int64_t width, std::int64_t height) {
    // A baseline that passes every check when its size is one the preset accepts. A case can then
    // change one fact and expect just the findings that follow from it.
    ImageInfo info;
    info.width = width;
    info.height = height;
    info.type = "public.png";
    info.colorModel = "RGB";
    info.profile = "sRGB IEC61966-2.1";
    info.dpi = 72;
    info.bitsPerComponent = 8;
    info.bytes = 1000;
    return info;
}

TEST(ImageValidatorTests, FindingsInOrderWithTheirMessages) {
    ScreenshotPreset tall = ScreenshotPreset::iphone69();
    // Without the alternates the message lists two sizes, so the expected text below does not
    // depend on what else the preset accepts. 1290 × 2796 then becomes a size to refuse.
    tall.alternates.clear();  // accepts 1320x2868 and, turned, 2868x1320
    const ScreenshotPreset og = ScreenshotPreset::named("og_image");                  // 5 MiB
    const ScreenshotPreset thumb = ScreenshotPreset::named("producthunt_thumbnail");  // 2 MiB

    using Findings = std::vector<ValidationReport::Finding>;
    struct Case {
        const char* name;
        ScreenshotPreset preset;
        std::function<void(ImageInfo&)> change;
        Findings failures;
        Findings warnings;
    };
    // Failures and warnings are compared as whole lists, so order and wording both count.
    // Fractions of a dpi are cut off: 72.4 passes as 72, and 144.9 is reported as 144. Megabytes
    // are units of 1048576 bytes: 2097152 is exactly 2 and passes, while 2202010 is shown as 2.1.
    // Profile names are searched for sRGB in any case, and a missing profile or resolution gives
    // no warning.
    const std::vector<Case> cases{
        {"clean", og, [](ImageInfo&) {}, {}, {}},
        {"size",
         tall,
         [](ImageInfo& i) { i.width = 1290, i.height = 2796; },
         {{"size", "1290×2796 is not accepted for App Store — iPhone 6.9\"; use 1320x2868, 2868x1320."}},
         {}},
        {"format",
         og,
         [](ImageInfo& i) { i.type = "public.tiff"; },
         {{"format", "public.tiff is not accepted; use png or jpeg."}},
         {}},
        {"alpha",
         og,
         [](ImageInfo& i) { i.hasAlpha = true; },
         {{"alpha", "The image has an alpha channel; stores refuse transparency in screenshots."}},
         {}},
        {"colour model",
         og,
         [](ImageInfo& i) { i.colorModel = "CMYK"; },
         {{"color_model", "Color model CMYK; use RGB."}},
         {}},
        {"Display P3",
         og,
         [](ImageInfo& i) { i.profile = "Display P3"; },
         {},
         {{"color_profile", "Profile Display P3; sRGB displays the same everywhere."}}},
        {"sRGB in another case", og, [](ImageInfo& i) { i.profile = "my SRGB v4"; }, {}, {}},
        {"no profile, no dpi", og, [](ImageInfo& i) { i.profile.reset(), i.dpi.reset(); }, {}, {}},
        {"16-bit",
         og,
         [](ImageInfo& i) { i.bitsPerComponent = 16; },
         {{"depth", "16 bits per channel; use 8."}},
         {}},
        {"dpi 72.4", og, [](ImageInfo& i) { i.dpi = 72.4; }, {}, {}},
        {"dpi 144.9",
         og,
         [](ImageInfo& i) { i.dpi = 144.9; },
         {},
         {{"dpi", "144 dpi; 72 dpi is the convention."}}},
        {"at the byte limit",
         thumb,
         [](ImageInfo& i) { i.width = i.height = 240, i.bytes = 2097152; },
         {},
         {}},
        {"over the byte limit",
         thumb,
         [](ImageInfo& i) { i.width = i.height = 240, i.bytes = 2202010; },
         {{"file_size", "2.1 MB; Product Hunt thumbnail takes at most 2 MB."}},
         {}},
        {"everything at once",
         thumb,
         [](ImageInfo& i) {
             // Resets the baseline first, so size, colour model and depth are at their defaults.
             // That explains 0×0, the blank after "Color model" and 0 bits in the expected texts.
             // It also shows that one failure does not stop the later checks.
             i = ImageInfo{};
             i.type = "public.gif";
             i.hasAlpha = true;
             i.profile = "Adobe RGB";
             i.dpi = 300;
             i.bytes = 3 * 1048576;
         },
         {{"size", "0×0 is not accepted for Product Hunt thumbnail; use 240x240."},
          {"format", "public.gif is not accepted; use png or jpeg."},
          {"alpha", "The image has an alpha channel; stores refuse transparency in screenshots."},
          {"color_model", "Color model ; use RGB."},
          {"depth", "0 bits per channel; use 8."},
          {"file_size", "3.0 MB; Product Hunt thumbnail takes at most 2 MB."}},
         {{"color_profile", "Profile Adobe RGB; sRGB displays the same everywhere."},
          {"dpi", "300 dpi; 72 dpi is the convention."}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Takes the size from the preset, so the size check passes unless the case changes it. The
        // change must come after this line, or the baseline would overwrite it.
        ImageInfo info = goodInfo(c.preset.width, c.preset.height);
        c.change(info);
        const ValidationReport report = ImageValidator::validate(info, c.preset);
        EXPECT_EQ(report.preset, c.preset.id);
        EXPECT_EQ(report.failures, c.failures);
        EXPECT_EQ(report.warnings, c.warnings);
    }
}

TEST(ImageValidatorTests, StillFindingsShareFixHintsWithMovieFindingsOnlyWhereCodesMatch) {
    // 10 × 10 is not an accepted size, and the alpha channel adds a second failure, so the report
    // holds one finding with a hint and one without.
    ImageInfo info = goodInfo(10, 10);
    info.hasAlpha = true;
    const JSONValue json = ImageValidator::validate(info, ScreenshotPreset::named("og_image")).json();
    const auto& failures = *json.get("failures")->asArray();
    // Stops the test unless both findings are there, because the lines below index into the list.
    ASSERT_EQ(failures.size(), 2u);
    EXPECT_EQ(failures[0].get("code")->stringValue(), "size");
    EXPECT_NE(failures[0].get("fix"), nullptr);
    EXPECT_EQ(failures[1].get("code")->stringValue(), "alpha");
    // Where no hint belongs to a code, the key is left out of the object, so the lookup gives a
    // null pointer and not an empty text.
    EXPECT_EQ(failures[1].get("fix"), nullptr);
}

}  // namespace
}  // namespace clipmoor
