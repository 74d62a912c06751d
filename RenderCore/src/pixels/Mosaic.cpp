/*
 * Averages, fills and pixellates rectangles of four-channel 8-bit images. The averages are taken
 * on the stored bytes, alpha treated like the colours, and rounded to nearest in integer
 * arithmetic. Pixellation maps columns and rows to grid cells first, then handles one row of cells
 * at a time, reading a whole band before overwriting it.
 */
#include <algorithm>
#include <cmath>
#include <vector>

#include "RenderCore/Pixels.h"

// Plain loops written for the vectoriser; its cautious -O2 cost model skips most of them.
#pragma GCC optimize("O3")

namespace clipmoor::pixels {

Pixel areaAverage(const ImageView& image, const PixelRect& box) {
    const ImageView area = sub(image, box);
    if (area.empty())
        return {};
    // Each row is summed in 32 bits and then added to these 64-bit totals. A 32-bit row sum has
    // room for over 16 million pixels of 255, while a whole image could exceed it.
    std::uint64_t sums[4] = {0, 0, 0, 0};
    for (int y = 0; y < area.height; ++y) {
        const std::uint8_t* p = area.row(y);
        std::uint32_t row[4] = {0, 0, 0, 0};
        for (int x = 0; x < area.width; ++x)
            for (int c = 0; c < 4; ++c)
                row[c] += p[4 * x + c];
        for (int c = 0; c < 4; ++c)
            sums[c] += row[c];
    }
    const std::uint64_t n = static_cast<std::uint64_t>(area.width) * static_cast<std::uint64_t>(area.height);
    // Adding half the divisor rounds to nearest: a sum of 5 over 2 pixels gives (5 + 1) / 2 = 3.
    const auto mean = [n](std::uint64_t s) { return static_cast<std::uint8_t>((s + n / 2) / n); };
    return {mean(sums[0]), mean(sums[1]), mean(sums[2]), mean(sums[3])};
}

// Overwrites all four channels, alpha included, with no blending.
void fill(MutableImageView image, const PixelRect& box, Pixel colour) {
    const MutableImageView area = image.sub(box);
    for (int y = 0; y < area.height; ++y) {
        std::uint8_t* p = area.row(y);
        for (int x = 0; x < area.width; ++x) {
            p[4 * x] = colour.b;
            p[4 * x + 1] = colour.g;
            p[4 * x + 2] = colour.r;
            p[4 * x + 3] = colour.a;
        }
    }
}

namespace {

// For each of `count` pixels starting at `first`, the index of the grid cell holding its centre; cells
// are `cell` wide with a boundary at `origin`. Returns the cells numbered from 0.
std::vector<int> cellIndices(int first, int count, double cell, double origin) {
    std::vector<int> cells(static_cast<std::size_t>(count));
    // Subtracting the first pixel's cell makes numbering start at 0 wherever the grid's origin
    // lies. With cell 4, origin 2 and first 0, pixels 0 and 1 fall in grid cell -1 and become 0,
    // and pixels 2 to 5 become 1. Truncating instead of floor would merge the cells on either side
    // of the origin.
    const double firstCell = std::floor((first + 0.5 - origin) / cell);
    for (int i = 0; i < count; ++i)
        cells[static_cast<std::size_t>(i)] =
            static_cast<int>(std::floor((first + i + 0.5 - origin) / cell) - firstCell);
    return cells;
}

}  // namespace

void pixellate(MutableImageView image, const PixelRect& box, double cell, double originX, double originY) {
    // Only the area is clipped; the grid stays anchored at the given origin, so moving the box
    // does not shift the cells. A cell cut by the area's edge averages just the pixels inside it.
    const PixelRect area = intersection(box, image.bounds());
    if (area.empty())
        return;
    // Written as a negation so that NaN is caught along with zero, negative and tiny sizes. At 1
    // each pixel is its own cell and the image is unchanged.
    if (!(cell >= 1))
        cell = 1;
    const std::vector<int> columns = cellIndices(area.x, area.width, cell, originX);
    const std::vector<int> rows = cellIndices(area.y, area.height, cell, originY);
    // Indices never decrease along the row, so the last is the largest; the empty check above
    // guarantees there is one.
    const int cellCount = columns.back() + 1;
    std::vector<std::uint64_t> sums(static_cast<std::size_t>(cellCount) * 4);
    std::vector<std::uint64_t> counts(static_cast<std::size_t>(cellCount));
    int bandStart = 0;
    while (bandStart < area.height) {
        // A band is the run of rows that share a cell row. It holds at least one row, so the outer
        // loop always advances, and the sums need space for only one row of cells.
        int bandEnd = bandStart;
        while (bandEnd < area.height &&
               rows[static_cast<std::size_t>(bandEnd)] == rows[static_cast<std::size_t>(bandStart)])
            ++bandEnd;
        std::fill(sums.begin(), sums.end(), 0);
        std::fill(counts.begin(), counts.end(), 0);
        for (int y = bandStart; y < bandEnd; ++y) {
            const std::uint8_t* p = image.pixel(area.x, area.y + y);
            for (int x = 0; x < area.width; ++x) {
                const std::size_t c = static_cast<std::size_t>(columns[static_cast<std::size_t>(x)]);
                for (int k = 0; k < 4; ++k)
                    sums[4 * c + static_cast<std::size_t>(k)] += p[4 * x + k];
                ++counts[c];
            }
        }
        std::vector<std::uint8_t> colours(sums.size());
        for (std::size_t c = 0; c < counts.size(); ++c)
            for (std::size_t k = 0; k < 4; ++k)
                colours[4 * c + k] =
                    counts[c] ? static_cast<std::uint8_t>((sums[4 * c + k] + counts[c] / 2) / counts[c]) : 0;
        // Writing starts only once the band's averages are final, because source and destination
        // are the same pixels.
        for (int y = bandStart; y < bandEnd; ++y) {
            std::uint8_t* p = image.pixel(area.x, area.y + y);
            for (int x = 0; x < area.width; ++x) {
                const std::size_t c = static_cast<std::size_t>(columns[static_cast<std::size_t>(x)]);
                for (int k = 0; k < 4; ++k)
                    p[4 * x + k] = colours[4 * c + static_cast<std::size_t>(k)];
            }
        }
        bandStart = bandEnd;
    }
}

}  // namespace clipmoor::pixels
