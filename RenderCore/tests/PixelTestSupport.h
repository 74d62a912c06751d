/*
 * Builds synthetic BGRA pictures, scores how far two of them differ, and sends a picture through
 * ImageMagick's convert to get a reference to compare against. On that path the pixels go to a
 * temporary folder as headerless bytes, convert is told their size and depth on its command line,
 * and its output is read back at the dimensions the caller names. Problems are recorded as
 * non-fatal gtest expectations, so each helper still returns a value and the calling test goes on.
 */
#pragma once
// Pictures for the kernel and redaction tests, and ImageMagick as the independent reference.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "DemoCore/process/Shell.h"
#include "MediaIO/Bitmap.h"
#include "TestSupport/TemporaryFolder.h"

namespace clipmoor::testing {

// An opaque picture with everything a kernel can get wrong: hard edges, thin lines, a checkerboard,
// gradients in all channels.
inline Bitmap testPattern(int width, int height) {
    Bitmap out(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            std::uint8_t* p = out.row(y) + 4 * x;
            const bool check = ((x / 7) + (y / 5)) % 2 == 0;
            const bool line = x % 23 == 0 || y % 17 == 0;
            // The last column reaches exactly 255 (at width 240, 255 * 239 / 239), and the max
            // keeps a one-pixel-wide picture from dividing by zero.
            p[0] = static_cast<std::uint8_t>(255 * x / std::max(1, width - 1));
            // A line wins over the checkerboard, so (0, 0) is 20 although its cell is a light one.
            p[1] = static_cast<std::uint8_t>(line ? 20 : check ? 230 : 60);
            p[2] = static_cast<std::uint8_t>(255 * y / std::max(1, height - 1));
            p[3] = 255;
        }
    return out;
}

inline Bitmap uniform(int width, int height, std::uint8_t b, std::uint8_t g, std::uint8_t r, std::uint8_t a) {
    Bitmap out(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            std::uint8_t* p = out.row(y) + 4 * x;
            p[0] = b, p[1] = g, p[2] = r, p[3] = a;
        }
    return out;
}

// Peak signal-to-noise ratio over all four channels, in dB (∞ when equal).
inline double psnr(const ImageView& a, const ImageView& b) {
    // Both views must have the same size, because the loops below take their bounds from `a`
    // alone. ASSERT_EQ cannot be used in a function that returns a value.
    EXPECT_EQ(a.width, b.width);
    EXPECT_EQ(a.height, b.height);
    double squares = 0;
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width * 4; ++x) {
            const double d = double(a.row(y)[x]) - double(b.row(y)[x]);
            squares += d * d;
        }
    const double mse = squares / (4.0 * a.width * a.height);
    // A difference of 1 in every sample gives about 48.1 dB; 40 dB corresponds to a root mean
    // square error of 2.55 levels.
    return mse == 0 ? INFINITY : 10 * std::log10(255.0 * 255.0 / mse);
}

inline void writeRaw(const Bitmap& bitmap, const std::filesystem::path& file) {
    std::ofstream out(file, std::ios::binary);
    // Writing row by row packs the file tightly at 4 * width bytes per row, which is the layout
    // readRaw counts on.
    for (int y = 0; y < bitmap.height(); ++y)
        out.write(reinterpret_cast<const char*>(bitmap.row(y)), 4 * bitmap.width());
}

inline Bitmap readRaw(const std::filesystem::path& file, int width, int height) {
    std::ifstream in(file, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    Bitmap out(width, height);
    EXPECT_EQ(bytes.size(), std::size_t(4) * width * height) << file;
    // Copying from a short file would read past the end of `bytes`, so a wrong size returns the
    // new bitmap without any copying.
    if (bytes.size() != std::size_t(4) * width * height)
        return out;
    for (int y = 0; y < height; ++y)
        std::copy_n(bytes.data() + std::size_t(4) * width * y, 4 * width, out.row(y));
    return out;
}

inline std::string imageMagick() {
    // The packaged convert itself, not a wrapper earlier on the PATH.
    const auto found = Shell::find("convert", {"/usr/bin/convert-im6.q16", "/usr/bin/convert"});
    EXPECT_TRUE(found) << "ImageMagick's convert is missing";
    return found.value_or("convert");
}

// `source` run through ImageMagick with `operations`, read back at width × height.
inline Bitmap throughImageMagick(const Bitmap& source, const std::vector<std::string>& operations, int width,
                                 int height) {
    TemporaryFolder folder("clipmoor-pixels");
    writeRaw(source, folder / "in.raw");
    std::vector<std::string> args = {"-size",
                                     std::to_string(source.width()) + "x" + std::to_string(source.height()),
                                     "-depth", "8", "bgra:" + (folder / "in.raw").string()};
    args.insert(args.end(), operations.begin(), operations.end());
    // The depth is repeated for the output, since readRaw expects one byte per channel.
    args.insert(args.end(), {"-depth", "8", "bgra:" + (folder / "out.raw").string()});
    const Shell::Result result = Shell::run(imageMagick(), args);
    EXPECT_TRUE(result.succeeded()) << result.stderr;
    return readRaw(folder / "out.raw", width, height);
}

}  // namespace clipmoor::testing
