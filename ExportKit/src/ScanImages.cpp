/*
 * Turns a BGRA image into an 8-bit grey picture of a requested size. Each axis gets its own table
 * of weighted source indices, by area coverage when that axis shrinks and by linear interpolation
 * otherwise, so one axis may shrink while the other grows. Source rows are then reduced to luma,
 * resampled across and accumulated into the output rows that use them, with rounding left to the
 * end.
 */
#include "ScanImages.h"

#include <algorithm>
#include <cmath>

namespace clipmoor::scanimages {

namespace {

struct Tap {
    int source = 0;
    float weight = 0;
};

// For each output index, the source indices it covers and their share of its area.
std::vector<std::vector<Tap>> areaTaps(int sourceLength, int outputLength) {
    // With 5 source and 2 output samples the step is 2.5: output 0 takes sources 0, 1 and 2 at
    // 0.4, 0.4 and 0.2. Dividing by the covered span makes the weights sum to 1, which preserves
    // brightness.
    std::vector<std::vector<Tap>> taps(static_cast<std::size_t>(outputLength));
    const double step = static_cast<double>(sourceLength) / outputLength;
    for (int o = 0; o < outputLength; ++o) {
        const double from = o * step;
        const double to = std::min<double>(sourceLength, (o + 1) * step);
        for (int s = static_cast<int>(from); s < sourceLength && s < to; ++s) {
            const double covered = std::min<double>(s + 1, to) - std::max<double>(s, from);
            if (covered > 0)
                taps[o].push_back({s, static_cast<float>(covered / (to - from))});
        }
    }
    return taps;
}

// For each output index, the two nearest source samples (pixel centres aligned).
std::vector<std::vector<Tap>> linearTaps(int sourceLength, int outputLength) {
    std::vector<std::vector<Tap>> taps(static_cast<std::size_t>(outputLength));
    const double step = static_cast<double>(sourceLength) / outputLength;
    for (int o = 0; o < outputLength; ++o) {
        // Clamping repeats the edge sample instead of reading outside the source. From 2 to 4
        // samples, output 0 lands at -0.25 and becomes 0, while output 1 lands at 0.25 and mixes
        // 0.75 of source 0 with 0.25 of source 1.
        const double at = std::clamp((o + 0.5) * step - 0.5, 0.0, sourceLength - 1.0);
        const int left = static_cast<int>(at);
        const int right = std::min(left + 1, sourceLength - 1);
        const float share = static_cast<float>(at - left);
        taps[o].push_back({left, 1 - share});
        if (right != left)
            taps[o].push_back({right, share});
    }
    return taps;
}

}  // namespace

std::uint8_t luma(const std::uint8_t* bgra) {
    // The weights sum to 256, so the shift divides them out and white stays 255; adding 128 rounds
    // to nearest. Alpha is not read.
    return static_cast<std::uint8_t>((29 * bgra[0] + 150 * bgra[1] + 77 * bgra[2] + 128) >> 8);
}

std::vector<std::uint8_t> grey(const ImageView& image, int width, int height) {
    if (image.empty() || width <= 0 || height <= 0)
        return {};
    const auto columns = width < image.width ? areaTaps(image.width, width) : linearTaps(image.width, width);
    const auto rows =
        height < image.height ? areaTaps(image.height, height) : linearTaps(image.height, height);

    // Each source row is read once: its luma resampled across, then added into the output rows
    // that draw on it.
    std::vector<std::vector<std::pair<int, float>>> rowUsers(static_cast<std::size_t>(image.height));
    for (int o = 0; o < height; ++o)
        for (const Tap& tap : rows[o])
            rowUsers[tap.source].push_back({o, tap.weight});

    // Widening before the multiplication keeps a large width times height from overflowing int.
    std::vector<float> sums(static_cast<std::size_t>(width) * height, 0.0f);
    std::vector<float> sourceLuma(static_cast<std::size_t>(image.width));
    std::vector<float> across(static_cast<std::size_t>(width));
    for (int y = 0; y < image.height; ++y) {
        if (rowUsers[y].empty())
            continue;
        const std::uint8_t* row = image.row(y);
        for (int x = 0; x < image.width; ++x)
            sourceLuma[x] = luma(row + 4 * x);
        for (int o = 0; o < width; ++o) {
            float value = 0;
            for (const Tap& tap : columns[o])
                value += tap.weight * sourceLuma[tap.source];
            across[o] = value;
        }
        for (const auto& [outputRow, weight] : rowUsers[y]) {
            float* target = sums.data() + static_cast<std::size_t>(outputRow) * width;
            for (int o = 0; o < width; ++o)
                target[o] += weight * across[o];
        }
    }
    std::vector<std::uint8_t> out(sums.size());
    // Float weights may sum to slightly more than 1, so the value is clamped before it is narrowed
    // to a byte.
    for (std::size_t i = 0; i < sums.size(); ++i)
        out[i] = static_cast<std::uint8_t>(std::clamp(std::lround(sums[i]), 0L, 255L));
    return out;
}

}  // namespace clipmoor::scanimages
