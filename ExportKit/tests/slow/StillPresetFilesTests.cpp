// Every screenshot preset written as PNG and as JPEG, each file judged by pngcheck and ImageMagick
// and by the still validator. Presets with a byte limit get noise, which forces the PNG-to-JPEG
// switch and the quality ladder.
#include <gtest/gtest.h>

#include <regex>
#include <sstream>

#include "ExportKit/stills/ImageInfo.h"
#include "ExportKit/stills/ImageValidator.h"
#include "ExportKit/stills/ImageWriter.h"
#include "MediaIOTesting/GIFDecode.h"
#include "TestSupport/TemporaryFolder.h"

namespace clipmoor {
namespace {

namespace fs = std::filesystem;

// A gradient with a half-transparent band (flattened on white when written) or, for presets with
// a byte limit, noise.
Bitmap pictureFor(const ScreenshotPreset& preset) {
    // The picture has the preset's exact pixel size, so the writer has no scaling to do.
    const int width = static_cast<int>(preset.width), height = static_cast<int>(preset.height);
    Bitmap bitmap(width, height);
    unsigned seed = 11;
    for (int y = 0; y < height; ++y) {
        std::uint8_t* row = bitmap.row(y);
        for (int x = 0; x < width; ++x) {
            std::uint8_t* p = row + 4 * x;
            if (preset.maxBytes) {
                for (int c = 0; c < 3; ++c) {
                    // A fixed seed gives the same noise on each run, and unsigned overflow wraps
                    // by definition. The byte comes from bits 16 to 23 because the low bits of
                    // such a generator repeat after short periods.
                    seed = seed * 1103515245u + 12345u;
                    p[c] = static_cast<std::uint8_t>(seed >> 16);
                }
                p[3] = 255;
            } else {
                const bool band = y < height / 10;
                const std::uint8_t alpha = band ? 128 : 255;
                // Colour is stored multiplied by alpha: in the band the red value 90 becomes 90 *
                // 128 / 255 = 45, and below it alpha 255 leaves 90 unchanged. The band covers the
                // top tenth of the rows.
                p[0] = static_cast<std::uint8_t>((255 * y / height) * alpha / 255);
                p[1] = static_cast<std::uint8_t>((255 * x / width) * alpha / 255);
                p[2] = static_cast<std::uint8_t>(90 * alpha / 255);
                p[3] = alpha;
            }
        }
    }
    return bitmap;
}

// The fields are read in the order of the format string in identify(), so the two must change
// together.
struct Identified {
    std::string format;
    int width = 0, height = 0, depth = 0;
    std::string colorspace, alpha;
    double xDpi = 0, yDpi = 0;
};

// Fields are split at white space, so each one must print as a single word. If the tool prints
// something else, extraction stops and the remaining numbers stay zero, which the size and density
// checks then catch.
Identified identify(const fs::path& file) {
    const std::string out = clipmoor::testing::runTool(
        "identify",
        {"-units", "PixelsPerInch", "-format", "%m %w %h %z %[colorspace] %A %x %y", file.string()});
    std::istringstream in(out);
    Identified id;
    in >> id.format >> id.width >> id.height >> id.depth >> id.colorspace >> id.alpha >> id.xDpi >> id.yDpi;
    return id;
}

TEST(StillPresetFilesTests, EveryPresetWritesAStillThatOutsideJudgesAccept) {
    clipmoor::testing::TemporaryFolder folder;
    // Counts PNG requests that came out as JPEG, so that the last check can tell whether the
    // switch happened at all.
    int switched = 0;
    for (const ScreenshotPreset& preset : ScreenshotPreset::all()) {
        const Bitmap picture = pictureFor(preset);
        // Whether its PNG is over the preset's limit, worked out once for both formats (a full-size
        // PNG of noise is slow to encode).
        const bool pngTooLarge =
            preset.maxBytes &&
            static_cast<std::int64_t>(
                ImageWriter::encodedBytes(picture.view(), ImageFormat::png, std::nullopt).size()) >
                *preset.maxBytes;
        for (ImageFormat format : ImageFormats::all) {
            SCOPED_TRACE(preset.id + " " + std::string(ImageFormats::rawValue(format)));
            const fs::path location =
                folder.path() / (preset.id + "-" + std::string(ImageFormats::rawValue(format)));
            // The location carries no extension, because the writer may end up with a different
            // format from the one asked for.
            auto pending = ImageWriter::write(picture.view(), preset, format, location);
            const ImageInfo info = ImageInfo::read(pending->temporaryPath());
            // Validation reads the temporary file, before commit, and warnings count as failures
            // here too.
            const ValidationReport report = ImageValidator::validate(info, preset);
            EXPECT_TRUE(report.passed()) << report.json().encode();
            EXPECT_TRUE(report.warnings.empty()) << report.json().encode();
            pending->commit();
            // The final name is taken from the pending file and not from location, since its
            // extension tells which format was really written.
            const fs::path file = pending->target();

            // A PNG over the limit of a preset that takes JPEG becomes a JPEG.
            const bool jpeg = file.extension() == ".jpg";
            // A JPEG request must stay JPEG; a PNG request must become one exactly when the PNG
            // encoded above was over the limit.
            EXPECT_EQ(jpeg, format == ImageFormat::jpeg || pngTooLarge);
            // The comparison binds tighter than &&, and the resulting bool adds 1 or 0.
            switched += format == ImageFormat::png && jpeg;
            if (preset.maxBytes) {
                // This holds for both formats, so a JPEG of noise must also have been brought down
                // to the limit.
                EXPECT_LE(static_cast<std::int64_t>(fs::file_size(file)), *preset.maxBytes);
            }

            const Identified id = identify(file);
            EXPECT_EQ(id.format, jpeg ? "JPEG" : "PNG");
            EXPECT_EQ(id.width, preset.width);
            EXPECT_EQ(id.height, preset.height);
            EXPECT_EQ(id.depth, 8);
            EXPECT_EQ(id.colorspace, "sRGB");
            // Either word from ImageMagick means that the file has no active alpha channel.
            EXPECT_TRUE(id.alpha == "False" || id.alpha == "Undefined") << id.alpha;
            // PNG stores density in whole pixels per metre, so 72 dpi becomes 2835, which reads
            // back as about 72.009; the tolerance allows for that.
            EXPECT_NEAR(id.xDpi, 72, 0.05);
            EXPECT_NEAR(id.yDpi, 72, 0.05);

            if (!jpeg) {
                const std::string check = clipmoor::testing::runTool("pngcheck", {"-v", file.string()});
                EXPECT_NE(check.find(std::to_string(preset.width) + " x " + std::to_string(preset.height) +
                                     " image, 24-bit RGB, non-interlaced"),
                          std::string::npos)
                    << check;
                EXPECT_NE(check.find("chunk sRGB"), std::string::npos) << check;
                EXPECT_NE(check.find("(72 dpi)"), std::string::npos) << check;
                // A tRNS chunk can make pixels of a 24-bit RGB PNG transparent, so the colour type
                // alone does not prove the file opaque.
                EXPECT_EQ(check.find("tRNS"), std::string::npos) << check;
                EXPECT_NE(check.find("No errors detected"), std::string::npos) << check;
            }
        }
    }
    // Without this, the test would still pass if no picture had exceeded its limit.
    EXPECT_GE(switched, 1) << "no PNG went over its limit: the switch to JPEG was not exercised";
}

}  // namespace
}  // namespace clipmoor
