// The README GIF preset exported at its real size, portrait and landscape, from a 16-second
// composition: read back by the GIF probe, held against the export rules, and judged by giflib,
// gifsicle and ImageMagick.
#include <gtest/gtest.h>

#include <regex>

#include "ExportKit/validation/AppPreviewValidator.h"
#include "MediaIO/GIFMovieWriter.h"
#include "MediaIOTesting/GIFDecode.h"
#include "TestSupport/TemporaryFolder.h"

namespace clipmoor {
namespace {

namespace fs = std::filesystem;

// One round per content size: write, probe and validate the temporary file, commit, then decode
// and run the outside tools on the final path. Expected numbers come from the preset's own output,
// so a change of preset size or rate needs no edit here.
TEST(ReadmeGIFTests, TheREADMEGIFIsWhatOutsideToolsRead) {
    clipmoor::testing::TemporaryFolder folder;
    const ExportPreset preset = ExportPreset::named("readme_gif");
    constexpr double seconds = 16;
    for (const auto& [contentWidth, contentHeight] :
         std::vector<std::pair<double, double>>{{1179, 2556}, {1920, 1080}}) {
        const PresetOutput output = preset.output(contentWidth, contentHeight);
        SCOPED_TRACE(std::to_string(output.width) + "x" + std::to_string(output.height));
        // The frame count ties the checks together: at 15 frames a second, for instance, 16
        // seconds would give 240 frames.
        const auto count = static_cast<std::int64_t>(output.fps * seconds);
        const fs::path location = folder.path() / (std::to_string(output.width) + "-" + preset.fileName());
        // The source goes in as a factory, and each call of it builds a new reader with the same
        // size, rate and count.
        auto pending = GIFMovieWriter::write(
            [&] { return std::make_unique<SyntheticFrames>(output.width, output.height, output.fps, count); },
            preset.fps, location);

        // The file is still at its temporary path here, so the probe must use that path and not
        // the final one.
        const MediaInfo info = GIFMovieWriter::probe(pending->temporaryPath(), preset.fps);
        EXPECT_EQ(info.width, output.width);
        EXPECT_EQ(info.height, output.height);
        EXPECT_EQ(info.frames, count);
        EXPECT_DOUBLE_EQ(info.durationSeconds, seconds);
        const ValidationReport report =
            AppPreviewValidator::validate(PreviewCandidate::from(info, output.decorated, {}, 0), preset);
        EXPECT_TRUE(report.passed()) << report.json().encode();
        EXPECT_LT(info.fileBytes, AppPreviewValidator::gifWarnBytes);
        // Commit has to come before the lines below, which open the file at its final location.
        pending->commit();

        const auto decoded = clipmoor::testing::decodeGIF(location);
        ASSERT_EQ(decoded.images.size(), static_cast<std::size_t>(count));
        // Stepping by 7 samples the whole clip without unpacking each canvas; frame i must still
        // show index i, so a dropped, repeated or swapped frame shifts the reading.
        for (std::int64_t i = 0; i < count; i += 7) {
            Bitmap shown(output.width, output.height);
            const auto& canvas = decoded.images[static_cast<std::size_t>(i)].canvas;
            for (int y = 0; y < output.height; ++y)
                for (int x = 0; x < output.width; ++x) {
                    const GIF::RGB c = canvas[static_cast<std::size_t>(y * output.width + x)];
                    // The decoded canvas is RGB in row order without padding, while the bitmap
                    // takes four bytes a pixel with blue first, so the channels are swapped and
                    // alpha is set to opaque.
                    std::uint8_t* p = shown.row(y) + 4 * x;
                    p[0] = c.blue, p[1] = c.green, p[2] = c.red, p[3] = 255;
                }
            EXPECT_EQ(SyntheticFrames::indexShown(shown.view()), i);
        }

        const std::string gifsicle = clipmoor::testing::runTool("gifsicle", {"--info", location.string()});
        EXPECT_NE(gifsicle.find(std::to_string(count) + " images"), std::string::npos);
        EXPECT_NE(gifsicle.find("logical screen " + std::to_string(output.width) + "x" +
                                std::to_string(output.height)),
                  std::string::npos)
            << gifsicle.substr(0, 200);
        // GIF stores delays in whole hundredths of a second, so rounding can add up. At 15 frames
        // a second a fixed delay of 0.07 s would stretch 240 frames to 16.8 s; the sum must come
        // to 16.
        double total = 0;
        const std::regex delay("delay ([0-9.]+)s");
        for (auto it = std::sregex_iterator(gifsicle.begin(), gifsicle.end(), delay);
             it != std::sregex_iterator(); ++it)
            total += std::stod((*it)[1]);
        EXPECT_NEAR(total, seconds, 1e-6);

        // ImageMagick prints the format once per image, so the line count is the frame count, and
        // %W and %H give the canvas size.
        const std::string identify =
            clipmoor::testing::runTool("identify", {"-format", "%W %H\n", location.string()});
        EXPECT_EQ(std::count(identify.begin(), identify.end(), '\n'), count);
        EXPECT_EQ(identify.substr(0, identify.find('\n')),
                  std::to_string(output.width) + " " + std::to_string(output.height));
    }
}

}  // namespace
}  // namespace clipmoor
