#pragma once
// Judging written movies from outside: ffmpeg decodes them back (pictures as BGRA, audio as float),
// and the synthetic composition tells which frame each picture should be.

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "MediaIO/ComposedFrames.h"
#include "MediaIOTesting/MediaFixtures.h"

namespace clipmoor::testing {

// Audio frames of the file's first audio track as ffprobe reads them (the track's length in 1/48000 s,
// its edit list applied).
inline std::int64_t probedAudioFrames(const std::filesystem::path& movie) {
    const auto audio = stream(ffprobe(movie), "audio");
    if (text(audio, "time_base") != "1/48000")
        return -1;
    return static_cast<std::int64_t>(number(audio, "duration_ts"));
}

// The PSNR (dB) of a picture against the expected one, over the three colour channels.
inline double psnr(const ImageView& a, const ImageView& b) {
    double squared = 0;
    for (int y = 0; y < a.height; ++y) {
        for (int x = 0; x < a.width; ++x) {
            for (int c = 0; c < 3; ++c) {
                const double d = double(a.pixel(x, y)[c]) - double(b.pixel(x, y)[c]);
                squared += d * d;
            }
        }
    }
    const double mse = squared / (3.0 * a.width * a.height);
    return mse == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / mse);
}

struct DecodedCheck {
    std::vector<std::int64_t> indices;  // the index each decoded picture shows, in decode order
    double worstPsnr = 99;              // over the pictures compared in full
};

// Decodes the movie at `scale` of its size (1: full size, compared to the pattern) keeping every
// `every`-th picture, reads each picture's index and, at full size, its PSNR against the frame drawn.
inline DecodedCheck decodeBack(const std::filesystem::path& movie, const SyntheticFrames& pattern,
                               const std::filesystem::path& scratch, int every = 1, int divisor = 1) {
    const int width = pattern.width() / divisor;
    const int height = pattern.height() / divisor;
    const auto raw = scratch / "frames.bgra";
    std::vector<std::string> arguments{"-i", movie.string(), "-map", "0:v:0"};
    std::string filters;
    if (every > 1)
        filters = "select='not(mod(n\\," + std::to_string(every) + "))',";
    filters += "scale=" + std::to_string(width) + ":" + std::to_string(height) +
               ":flags=area:in_color_matrix=bt709:in_range=tv";
    arguments.insert(arguments.end(), {"-vf", filters, "-fps_mode", "passthrough", "-f", "rawvideo",
                                       "-pix_fmt", "bgra", raw.string()});
    ffmpeg(arguments);
    DecodedCheck check;
    std::ifstream in(raw, std::ios::binary);
    Bitmap picture(width, height);
    Bitmap expected(pattern.width(), pattern.height());
    const auto bytes = static_cast<std::streamsize>(picture.stride() * height);
    while (in.read(reinterpret_cast<char*>(picture.data()), bytes)) {
        const std::int64_t index = SyntheticFrames::indexShown(picture.view());
        if (divisor == 1) {
            pattern.draw(static_cast<std::int64_t>(check.indices.size()) * every, expected);
            check.worstPsnr = std::min(check.worstPsnr, psnr(picture.view(), expected.view()));
        }
        check.indices.push_back(index);
    }
    std::filesystem::remove(raw);
    return check;
}

}  // namespace clipmoor::testing
