/*
 * Reduces the colors of the sampled frames to a palette of limited size. Pixels are counted in
 * buckets of five bits per channel; the palette keeps the commonest buckets and a ramp of greys as
 * they are and leaves the other places to a median cut. The cut works on boxes, which are index
 * ranges into one shared list of entries, so splitting a box reorders its own range and leaves the
 * other boxes valid.
 */
#include <algorithm>
#include <cmath>
#include <numeric>

#include "MediaIO/GIF.h"

namespace clipmoor::GIF {

Histogram emptyHistogram() {
    return Histogram(bucketCount, 0);
}

void accumulate(const std::uint8_t* bgra, std::int64_t width, std::int64_t height, std::ptrdiff_t bytesPerRow,
                Histogram& histogram) {
    // A histogram of another size is started afresh, and its earlier counts are lost.
    if (histogram.size() != bucketCount)
        histogram.assign(bucketCount, 0);
    std::uint32_t* counts = histogram.data();
    for (std::int64_t y = 0; y < height; ++y) {
        const std::uint8_t* pixel = bgra + y * bytesPerRow;
        for (std::int64_t x = 0; x < width; ++x, pixel += 4) {
            // Pixels are stored blue, green, red. Red 255, green 128 and blue 0 give 31, 16 and 0,
            // which is bucket 31 * 1024 + 16 * 32 = 32256.
            const unsigned bucket = ((pixel[2] >> 3u) << 10u) | ((pixel[1] >> 3u) << 5u) | (pixel[0] >> 3u);
            ++counts[bucket];
        }
    }
}

Box makeBox(std::size_t lower, std::size_t upper, const std::vector<Entry>& entries) {
    Box box{lower, upper, 0, 0};
    // A box with fewer than two entries keeps score 0, which medianCut takes as "cannot be split".
    if (upper < lower + 2)
        return box;
    std::array<int, 3> smallest{31, 31, 31};
    std::array<int, 3> largest{0, 0, 0};
    std::uint64_t total = 0;
    for (std::size_t i = lower; i < upper; ++i) {
        for (int c = 0; c < 3; ++c) {
            smallest[c] = std::min(smallest[c], entries[i].channels[c]);
            largest[c] = std::max(largest[c], entries[i].channels[c]);
        }
        total += entries[i].count;
    }
    int widest = 0;
    for (int c = 0; c < 3; ++c)
        widest = std::max(widest, largest[c] - smallest[c]);
    // On a tie the first channel wins, in the order red, green, blue.
    for (int c = 0; c < 3; ++c) {
        if (largest[c] - smallest[c] == widest) {
            box.axis = c;
            break;
        }
    }
    // The square root lets a wide spread compete with a large count: 10,000 pixels across 4 steps
    // score 400, and 100 pixels across 31 steps score 310.
    box.score = widest <= 0 ? 0 : std::sqrt(static_cast<double>(total)) * widest;
    return box;
}

// The mean is weighted by pixel count, so a common color pulls the result towards itself. A box
// without weight gives black.
RGB average(const Box& box, const std::vector<Entry>& entries) {
    double weight = 0;
    std::array<double, 3> sums{};
    for (std::size_t i = box.lower; i < box.upper; ++i) {
        const double w = static_cast<double>(entries[i].count);
        weight += w;
        for (int c = 0; c < 3; ++c)
            sums[c] += w * widen(entries[i].channels[c]);
    }
    std::array<std::uint8_t, 3> out{};
    for (int c = 0; c < 3; ++c) {
        const double value = weight > 0 ? std::round(sums[c] / weight) : 0;
        out[c] = static_cast<std::uint8_t>(std::clamp(value, 0.0, 255.0));
    }
    return {out[0], out[1], out[2]};
}

std::vector<RGB> medianCut(const Histogram& histogram, int colors) {
    std::vector<Entry> entries;
    for (std::size_t bucket = 0; bucket < histogram.size() && bucket < bucketCount; ++bucket) {
        if (histogram[bucket] == 0)
            continue;
        const auto b = static_cast<int>(bucket);
        entries.push_back({{(b >> 10) & 31, (b >> 5) & 31, b & 31}, histogram[bucket]});
    }
    // colors is 0 when the fixed colors of palette have taken the whole limit.
    if (entries.empty() || colors <= 0)
        return {};
    std::vector<Box> boxes{makeBox(0, entries.size(), entries)};
    while (boxes.size() < static_cast<std::size_t>(colors)) {
        std::size_t chosen = 0;
        for (std::size_t i = 1; i < boxes.size(); ++i) {
            if (boxes[i].score > boxes[chosen].score)
                chosen = i;
        }
        const Box box = boxes[chosen];
        // The best score is 0, so each box is down to one entry, and the result has fewer colors
        // than asked for.
        if (box.score <= 0)
            break;
        const int axis = box.axis;
        // A stable sort keeps entries with equal channel values in their earlier order, so the
        // same histogram gives the same palette.
        std::stable_sort(
            entries.begin() + static_cast<std::ptrdiff_t>(box.lower),
            entries.begin() + static_cast<std::ptrdiff_t>(box.upper),
            [axis](const Entry& a, const Entry& b) { return a.channels[axis] < b.channels[axis]; });
        std::uint64_t total = 0;
        for (std::size_t i = box.lower; i < box.upper; ++i)
            total += entries[i].count;
        // Splits just after the entry where half the pixels are reached. Counts 5, 1, 1, 1 split
        // into 5 and 1, 1, 1. The cap at upper - 1 keeps the second box from being empty when the
        // heavy entry comes last, as in 1, 1, 8.
        std::size_t split = box.upper - 1;
        std::uint64_t running = 0;
        for (std::size_t k = box.lower; k < box.upper; ++k) {
            running += entries[k].count;
            if (2 * running >= total) {
                split = std::min(k + 1, box.upper - 1);
                break;
            }
        }
        boxes[chosen] = makeBox(box.lower, split, entries);
        boxes.push_back(makeBox(split, box.upper, entries));
    }
    std::vector<RGB> colorsOut;
    colorsOut.reserve(boxes.size());
    for (const Box& box : boxes)
        colorsOut.push_back(average(box, entries));
    return colorsOut;
}

std::vector<RGB> palette(Histogram histogram, int maxColors) {
    if (histogram.size() != bucketCount)
        histogram.resize(bucketCount, 0);
    const std::uint64_t total = std::accumulate(histogram.begin(), histogram.end(), std::uint64_t{0});
    if (total == 0)
        return {};

    std::vector<std::size_t> candidates;
    for (std::size_t bucket = 0; bucket < bucketCount; ++bucket) {
        const std::uint64_t count = histogram[bucket];
        // A candidate needs at least one pixel in 2000: 500 of a million.
        if (count != 0 && count * 2000 >= total)
            candidates.push_back(bucket);
    }
    std::stable_sort(candidates.begin(), candidates.end(),
                     [&](std::size_t a, std::size_t b) { return histogram[a] > histogram[b]; });

    // Exact colors take at most half the palette and no more than 96 places: 96 of 256, or 32 of
    // 64.
    const std::size_t keep =
        maxColors < 2
            ? 0
            : std::min({static_cast<std::size_t>(maxColors / 2), std::size_t{96}, candidates.size()});
    std::vector<std::size_t> fixed(candidates.begin(),
                                   candidates.begin() + static_cast<std::ptrdiff_t>(keep));
    // From 64 colors up, the 32 greys fit beside the exact colors; at 64 the two can fill the
    // palette and leave the median cut nothing.
    if (maxColors >= 64) {
        for (std::size_t i = 0; i < 32; ++i) {
            // The same level in all three channels; a grey that is already fixed is not added
            // twice.
            const std::size_t grey = i * 1024 + i * 32 + i;
            if (std::find(fixed.begin(), fixed.end(), grey) == fixed.end())
                fixed.push_back(grey);
        }
    }

    std::vector<RGB> colors;
    for (std::size_t bucket : fixed) {
        // Emptied so that the median cut does not spend further places on a color the palette
        // already has.
        histogram[bucket] = 0;
        const auto b = static_cast<int>(bucket);
        colors.push_back({widen((b >> 10) & 31), widen((b >> 5) & 31), widen(b & 31)});
    }
    const auto rest = medianCut(histogram, maxColors - static_cast<int>(fixed.size()));
    colors.insert(colors.end(), rest.begin(), rest.end());
    return colors;
}

}  // namespace clipmoor::GIF
