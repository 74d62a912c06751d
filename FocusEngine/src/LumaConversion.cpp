/*
 * Reduces a full-size BGRA picture to a coarse grid of luma values by averaging areas. The grid
 * height follows from the picture's aspect ratio, and each axis is divided once into spans that
 * record which source pixels a cell covers and how much of the outer ones. The conversion then
 * walks the source rows under each grid row, adds up weighted luma per column and divides by the
 * cell's area. The frame sampler uses the same row calculation, so both routes give equal grid
 * shapes for equal sizes.
 */
#include "FocusEngine/LumaConversion.h"

#include <cmath>
#include <cstdint>

namespace clipmoor::FrameSampler {

// A 1170 × 2532 picture at 60 columns gives 129.8, so 130 rows. Very wide pictures still get one
// row; 0 is returned only for sizes that are not positive.
int gridRows(int width, int height, int columns) {
    if (width <= 0 || height <= 0 || columns <= 0)
        return 0;
    const double rows = std::round(static_cast<double>(height) * columns / width);
    return rows < 1 ? 1 : static_cast<int>(rows);
}

namespace {

// How one grid cell of a scaled axis covers the source: source positions [first, last] with the
// weights of the first and last partly covered positions; inner positions weigh 1.
struct Span {
    int first = 0;
    int last = 0;
    double firstWeight = 1;
    double lastWeight = 1;
};

// For 10 source pixels in 4 cells the step is 2.5: cell 0 covers pixels 0 to 2 with a last weight
// of 0.5, and cell 1 covers 2 to 4 with a first weight of 0.5, so shared pixel 2 is split between
// them.
std::vector<Span> spans(int source, int cells) {
    std::vector<Span> out(static_cast<std::size_t>(cells));
    const double step = static_cast<double>(source) / cells;
    for (int i = 0; i < cells; ++i) {
        const double from = i * step;
        const double to = (i + 1) * step;
        Span& span = out[static_cast<std::size_t>(i)];
        span.first = static_cast<int>(std::floor(from));
        // Rounding in the step could push the last cell's end past the axis; the clamp keeps the
        // index inside the source.
        span.last = std::min(source - 1, static_cast<int>(std::ceil(to)) - 1);
        // When the grid is finer than the source, a cell can lie within one pixel and weighs just
        // its own width, 0.5 for 2 pixels in 4 cells.
        if (span.first == span.last) {
            span.firstWeight = span.lastWeight = to - from;
        } else {
            span.firstWeight = (span.first + 1) - from;
            span.lastWeight = to - span.last;
        }
    }
    return out;
}

double weight(const Span& span, int position) {
    if (position == span.first)
        return span.firstWeight;
    if (position == span.last)
        return span.lastWeight;
    return 1.0;
}

}  // namespace

std::optional<LumaFrame> lumaFrame(const PixelView& picture, int columns, double tMs) {
    // The size limit keeps the casts to int in range. The last row needs only its pixels, not the
    // full stride, so a buffer without trailing padding is accepted.
    if (columns <= 0 || picture.format != PixelFormat::bgra8Premultiplied || picture.width == 0 ||
        picture.height == 0 || picture.width > (1u << 20) || picture.height > (1u << 20) ||
        picture.bytesPerRow < picture.width * 4 ||
        picture.bytes.size() < picture.bytesPerRow * (picture.height - 1) + picture.width * 4) {
        return std::nullopt;
    }
    const int width = static_cast<int>(picture.width);
    const int height = static_cast<int>(picture.height);
    const int rows = gridRows(width, height, columns);

    // Area average of the luma of every source pixel a cell covers; luma is linear in the
    // channels, so this equals the luma of the area-averaged colour.
    const std::vector<Span> across = spans(width, columns);
    const std::vector<Span> down = spans(height, rows);
    // The weights of a cell add up to this area, so dividing by it gives a mean.
    const double cellArea = (static_cast<double>(width) / columns) * (static_cast<double>(height) / rows);
    LumaFrame frame{.tMs = tMs, .columns = columns, .rows = rows, .values = {}};
    frame.values.assign(static_cast<std::size_t>(columns) * rows, 0.0f);
    std::vector<double> sums(static_cast<std::size_t>(columns));
    std::vector<float> lumaRow(picture.width);
    for (int row = 0; row < rows; ++row) {
        std::fill(sums.begin(), sums.end(), 0.0);
        const Span& vertical = down[static_cast<std::size_t>(row)];
        for (int y = vertical.first; y <= vertical.last; ++y) {
            const std::uint8_t* pixels =
                picture.bytes.data() + static_cast<std::size_t>(y) * picture.bytesPerRow;
            // Luma is worked out once per source row and then shared by all columns.
            for (int x = 0; x < width; ++x)
                lumaRow[static_cast<std::size_t>(x)] =
                    luma(pixels[4 * x], pixels[4 * x + 1], pixels[4 * x + 2]);
            const double rowWeight = weight(vertical, y);
            for (int column = 0; column < columns; ++column) {
                const Span& horizontal = across[static_cast<std::size_t>(column)];
                double sum = 0;
                for (int x = horizontal.first; x <= horizontal.last; ++x)
                    sum += weight(horizontal, x) * lumaRow[static_cast<std::size_t>(x)];
                sums[static_cast<std::size_t>(column)] += rowWeight * sum;
            }
        }
        for (int column = 0; column < columns; ++column) {
            frame.values[static_cast<std::size_t>(row) * columns + column] =
                static_cast<float>(sums[static_cast<std::size_t>(column)] / cellArea);
        }
    }
    return frame;
}

}  // namespace clipmoor::FrameSampler
