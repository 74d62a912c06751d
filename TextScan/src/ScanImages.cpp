/*
 * Turns a colour picture into a grey one of a chosen size, and flattens a grey picture so that
 * marks darker than their surroundings stand out on white. The resampler works out weights for
 * each axis first, then makes one pass over the source rows, adding each into the output rows that
 * need it. The flattening estimates the local background and the local darkest value with sliding
 * windows, then rescales each pixel between the two. It works in place on rows with no padding,
 * the layout the resampler returns.
 */
#include "ScanImages.h"

#include <algorithm>
#include <cmath>

namespace clipmoor::scanimages {

namespace {

// One source sample's part in an output sample. The weights of one output index add up to 1, bar
// float rounding, so a flat area keeps its value.
struct Tap {
    int source = 0;
    float weight = 0;
};

// For each output index, the source indices it covers and their share of its area.
std::vector<std::vector<Tap>> areaTaps(int sourceLength, int outputLength) {
    std::vector<std::vector<Tap>> taps(static_cast<std::size_t>(outputLength));
    const double step = static_cast<double>(sourceLength) / outputLength;
    for (int o = 0; o < outputLength; ++o) {
        // Shrinking 5 samples to 2 gives a step of 2.5: output 0 takes samples 0 and 1 at 0.4 each
        // and sample 2 at 0.2, and output 1 takes the other half of sample 2.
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
        // Enlarging 2 samples to 4, output 1 falls at 0.25 and mixes 0.75 of sample 0 with 0.25 of
        // sample 1. Output 0 would fall at -0.25, so the clamp holds it on the first sample.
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
    // The weights add up to 256, so the shift divides by their sum and white stays 255; adding 128
    // rounds to nearest. The fourth byte is ignored.
    return static_cast<std::uint8_t>((29 * bgra[0] + 150 * bgra[1] + 77 * bgra[2] + 128) >> 8);
}

std::vector<std::uint8_t> grey(const ImageView& image, int width, int height) {
    if (image.empty() || width <= 0 || height <= 0)
        return {};
    // Each axis chooses for itself, so a picture may shrink across and grow down. An unchanged
    // length goes to linearTaps, where each sample gets its own value back.
    const auto columns = width < image.width ? areaTaps(image.width, width) : linearTaps(image.width, width);
    const auto rows =
        height < image.height ? areaTaps(image.height, height) : linearTaps(image.height, height);

    // Each source row is read once: its luma resampled across, then added into the output rows
    // that draw on it.
    std::vector<std::vector<std::pair<int, float>>> rowUsers(static_cast<std::size_t>(image.height));
    // Turns the table round, from the sources of each output row to the output rows of each
    // source.
    for (int o = 0; o < height; ++o)
        for (const Tap& tap : rows[o])
            rowUsers[tap.source].push_back({o, tap.weight});

    // Kept as floats until every source row is in, so that rounding happens once.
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
    for (std::size_t i = 0; i < sums.size(); ++i)
        out[i] = static_cast<std::uint8_t>(std::clamp(std::lround(sums[i]), 0L, 255L));
    return out;
}

namespace {

// The largest (or smallest) value within `radius` of each of `count` values `step` apart, in place.
template <class Better>
void slidingExtreme(std::uint8_t* values, int count, std::ptrdiff_t step, int radius,
                    std::vector<std::uint8_t>& line, std::vector<int>& window, Better better) {
    // The results overwrite the values, but later windows still need the originals, hence the
    // copy.
    line.resize(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i)
        line[i] = values[step * i];
    // A queue of indices whose values only get worse from front to back: the front is the extreme.
    window.resize(static_cast<std::size_t>(count));
    int front = 0, back = 0;
    int next = 0;
    for (int i = 0; i < count; ++i) {
        const int last = std::min(count - 1, i + radius);
        for (; next <= last; ++next) {
            // Equal values are dropped too, since the newer index stays in range longer.
            while (back > front && !better(line[window[back - 1]], line[next]))
                --back;
            window[back++] = next;
        }
        // Index i or a later one is always queued, so this stops before the queue runs out,
        // provided the radius is not negative.
        while (window[front] < i - radius)
            ++front;
        values[step * i] = line[window[front]];
    }
}

}  // namespace

void flattenBackground(std::vector<std::uint8_t>& grey, int width, int height, int radius) {
    if (width <= 0 || height <= 0 || grey.size() < static_cast<std::size_t>(width) * height)
        return;
    std::vector<std::uint8_t> ground = grey;
    std::vector<std::uint8_t> line;
    std::vector<int> window;
    const auto larger = [](std::uint8_t a, std::uint8_t b) { return a > b; };
    const auto smaller = [](std::uint8_t a, std::uint8_t b) { return a < b; };
    // Closing: the lightest value around, then the darkest of those.
    for (int y = 0; y < height; ++y)
        slidingExtreme(ground.data() + static_cast<std::ptrdiff_t>(y) * width, width, 1, radius, line, window,
                       larger);
    // Rows then columns give the extreme of a whole square, because each value already holds its
    // row's extreme.
    for (int x = 0; x < width; ++x)
        slidingExtreme(ground.data() + x, height, width, radius, line, window, larger);
    // Taking the darkest of the lightest brings the edges of wide dark areas back to their place,
    // while strokes narrower than the window stay filled in.
    for (int y = 0; y < height; ++y)
        slidingExtreme(ground.data() + static_cast<std::ptrdiff_t>(y) * width, width, 1, radius, line, window,
                       smaller);
    for (int x = 0; x < width; ++x)
        slidingExtreme(ground.data() + x, height, width, radius, line, window, smaller);
    // The darkest value around, to stretch faint text (grey labels, coloured links) as far as dark.
    std::vector<std::uint8_t> ink = grey;
    for (int y = 0; y < height; ++y)
        slidingExtreme(ink.data() + static_cast<std::ptrdiff_t>(y) * width, width, 1, radius, line, window,
                       smaller);
    for (int x = 0; x < width; ++x)
        slidingExtreme(ink.data() + x, height, width, radius, line, window, smaller);
    for (std::size_t i = 0; i < grey.size(); ++i) {
        const int depth = ground[i] - grey[i];
        const int contrast = ground[i] - ink[i];
        // With ground 240 and ink 120, a pixel of 180 has depth 60 and becomes 255 - 127 = 128, if
        // a contrast of 120 is enough. Ink is never lighter than the pixel, so a positive depth
        // also means a divisor above zero. Areas with too little contrast turn white instead of
        // having their faint variations stretched.
        grey[i] = depth <= 0 || contrast < minimumContrast
                      ? 255
                      : static_cast<std::uint8_t>(255 - std::min(255, depth * 255 / contrast));
    }
}

}  // namespace clipmoor::scanimages
