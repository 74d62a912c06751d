#pragma once
// Building blocks of an animated GIF: the palette quantiser (a 5-bit-per-channel histogram reduced to
// at most 255 colours: the most frequent cells and a grey ramp kept exactly, the rest by median cut)
// and the byte-level pieces of the writer (frame delays, LZW, data sub-blocks). Index 255 never
// holds a colour: the writer uses it as the transparent index.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace clipmoor::GIF {

inline constexpr std::size_t bucketCount = 32768;
inline constexpr int colorLimit = 255;

// One counter per colour cell r5 × 1024 + g5 × 32 + b5; counters wrap at 2^32.
using Histogram = std::vector<std::uint32_t>;

Histogram emptyHistogram();

struct RGB {
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;

    friend bool operator==(const RGB&, const RGB&) = default;
};

// A non-empty histogram cell during median cut.
struct Entry {
    std::array<int, 3> channels{};  // r5, g5, b5
    std::uint64_t count = 0;
};

// A median-cut box: the half-open range [lower, upper) of positions in the shared entry list.
struct Box {
    std::size_t lower = 0;
    std::size_t upper = 0;
    int axis = 0;  // 0 red, 1 green, 2 blue
    double score = 0;
};

// 5-bit value to 8 bits: 0 → 0, 16 → 132, 31 → 255.
constexpr std::uint8_t widen(int v) {
    return static_cast<std::uint8_t>((v << 3) | (v >> 2));
}

// Counts every pixel of a BGRA image (alpha ignored) into the histogram.
void accumulate(const std::uint8_t* bgra, std::int64_t width, std::int64_t height, std::ptrdiff_t bytesPerRow,
                Histogram& histogram);

// At most maxColors colours (fewer when the histogram holds fewer distinct cells).
std::vector<RGB> palette(Histogram histogram, int maxColors);

// The steps of palette(), exposed for their own tests.
std::vector<RGB> medianCut(const Histogram& histogram, int colors);
Box makeBox(std::size_t lower, std::size_t upper, const std::vector<Entry>& entries);
RGB average(const Box& box, const std::vector<Entry>& entries);

// Centiseconds of frame n so that the first n frames add up to floor(n × 100 / fps).
std::int64_t frameDelay(std::int64_t frame, std::int64_t fps);

// Palette indices to complete image data: the minimum code size byte 8, then the sub-blocks.
std::string lzw(const std::vector<std::uint8_t>& indices);

// Chunks of at most 255 bytes, each after its length byte, then a 0 terminator.
std::string subBlocks(const std::string& bytes);

}  // namespace clipmoor::GIF
