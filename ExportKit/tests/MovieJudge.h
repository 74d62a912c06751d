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

// Audio frames of the first audio track of ffprobe's JSON of a file (the track's length in 1/48000 s,
// its edit list applied).
inline std::int64_t probedAudioFrames(const JSONValue& probe) {
    const auto audio = stream(probe, "audio");
    if (text(audio, "time_base") != "1/48000")
        return -1;
    return static_cast<std::int64_t>(number(audio, "duration_ts"));
}

inline std::int64_t probedAudioFrames(const std::filesystem::path& movie) {
    return probedAudioFrames(ffprobe(movie));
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

// One way of reading a movie's pictures back: every `every`-th picture at 1/`divisor` of its size.
struct DecodedPictures {
    int every = 1;
    int divisor = 1;
};

// Decodes the movie once and reads each of `looks` from the same decode (a 4K movie decodes in
// seconds): the index each kept picture shows and, at full size, its PSNR against the frame drawn.
inline std::vector<DecodedCheck> decodeBack(const std::filesystem::path& movie,
                                            const SyntheticFrames& pattern,
                                            const std::filesystem::path& scratch,
                                            const std::vector<DecodedPictures>& looks) {
    std::string graph = "[0:v:0]split=" + std::to_string(looks.size());
    for (std::size_t i = 0; i < looks.size(); ++i)
        graph += "[in" + std::to_string(i) + "]";
    std::vector<std::string> outputs;
    for (std::size_t i = 0; i < looks.size(); ++i) {
        graph += ";[in" + std::to_string(i) + "]";
        if (looks[i].every > 1)
            graph += "select='not(mod(n\\," + std::to_string(looks[i].every) + "))',";
        graph += "scale=" + std::to_string(pattern.width() / looks[i].divisor) + ":" +
                 std::to_string(pattern.height() / looks[i].divisor) +
                 ":flags=area:in_color_matrix=bt709:in_range=tv[out" + std::to_string(i) + "]";
    }
    std::vector<std::string> arguments{"-i", movie.string(), "-filter_complex", graph};
    for (std::size_t i = 0; i < looks.size(); ++i) {
        outputs.push_back((scratch / ("frames" + std::to_string(i) + ".bgra")).string());
        arguments.insert(arguments.end(),
                         {"-map", "[out" + std::to_string(i) + "]", "-fps_mode", "passthrough", "-f",
                          "rawvideo", "-pix_fmt", "bgra", outputs.back()});
    }
    ffmpeg(arguments);
    std::vector<DecodedCheck> checks;
    Bitmap expected(pattern.width(), pattern.height());
    for (std::size_t i = 0; i < looks.size(); ++i) {
        const auto [every, divisor] = looks[i];
        DecodedCheck check;
        std::ifstream in(outputs[i], std::ios::binary);
        Bitmap picture(pattern.width() / divisor, pattern.height() / divisor);
        const auto bytes = static_cast<std::streamsize>(picture.stride() * picture.height());
        while (in.read(reinterpret_cast<char*>(picture.data()), bytes)) {
            const std::int64_t index = SyntheticFrames::indexShown(picture.view());
            if (divisor == 1) {
                pattern.draw(static_cast<std::int64_t>(check.indices.size()) * every, expected);
                check.worstPsnr = std::min(check.worstPsnr, psnr(picture.view(), expected.view()));
            }
            check.indices.push_back(index);
        }
        in.close();
        std::filesystem::remove(outputs[i]);
        checks.push_back(std::move(check));
    }
    return checks;
}

// Decodes the movie at 1/`divisor` of its size (1: full size, compared to the pattern) keeping every
// `every`-th picture, reads each picture's index and, at full size, its PSNR against the frame drawn.
inline DecodedCheck decodeBack(const std::filesystem::path& movie, const SyntheticFrames& pattern,
                               const std::filesystem::path& scratch, int every = 1, int divisor = 1) {
    return decodeBack(movie, pattern, scratch, {DecodedPictures{every, divisor}}).front();
}

}  // namespace clipmoor::testing
