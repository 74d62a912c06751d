/*
 * Resamples pictures by area average, working out the weights once per axis. Both entry points
 * size and blacken the target first, so source and target must be different pictures. They then
 * give scaleRegion a rectangle of the target to fill, and it sums source pixels by the weights
 * from spans. An empty source leaves the target black.
 */
#include "PictureFit.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace clipmoor {
namespace {

// The source cells one target cell covers along one axis, with the share of each.
struct Span {
    // Source cell of weights[0]; weights[i] belongs to cell first + i.
    int first = 0;
    std::vector<float> weights;
};

// Five cells onto two give a step of 2.5: target 0 takes cells 0 to 2 with weights 0.4, 0.4, 0.2,
// and target 1 takes cells 2 to 4 with 0.2, 0.4, 0.4.
std::vector<Span> spans(int sourceSize, int targetSize) {
    std::vector<Span> result(static_cast<std::size_t>(targetSize));
    const double step = static_cast<double>(sourceSize) / targetSize;
    for (int t = 0; t < targetSize; ++t) {
        const double begin = t * step;
        const double end = std::min<double>(sourceSize, (t + 1) * step);
        Span& span = result[static_cast<std::size_t>(t)];
        span.first = std::min(sourceSize - 1, static_cast<int>(std::floor(begin)));
        // A cell that only touches the end stays out: an end of 2.0 makes cell 1 the last.
        const int last = std::max(span.first, std::min(sourceSize - 1, static_cast<int>(std::ceil(end)) - 1));
        const double total = end - begin;
        for (int s = span.first; s <= last; ++s) {
            const double covered = std::min<double>(end, s + 1) - std::max<double>(begin, s);
            span.weights.push_back(static_cast<float>(std::max(0.0, covered) / total));
        }
    }
    return result;
}

// The rectangle must lie inside the target, as nothing here checks it. Row and column weights each
// sum to about 1, so their products keep the brightness.
void scaleRegion(const BGRAFrame& source, BGRAFrame& target, int x0, int y0, int width, int height) {
    const auto columns = spans(source.width, width);
    const auto rows = spans(source.height, height);
    std::vector<float> line(static_cast<std::size_t>(width) * 4);
    for (int y = 0; y < height; ++y) {
        std::fill(line.begin(), line.end(), 0.0f);
        const Span& rowSpan = rows[static_cast<std::size_t>(y)];
        for (std::size_t r = 0; r < rowSpan.weights.size(); ++r) {
            const std::uint8_t* in = source.row(rowSpan.first + static_cast<int>(r));
            const float rowWeight = rowSpan.weights[r];
            for (int x = 0; x < width; ++x) {
                const Span& columnSpan = columns[static_cast<std::size_t>(x)];
                float* out = &line[static_cast<std::size_t>(x) * 4];
                const std::uint8_t* pixel = in + 4 * columnSpan.first;
                for (float weight : columnSpan.weights) {
                    const float w = weight * rowWeight;
                    for (int c = 0; c < 4; ++c)
                        out[c] += w * pixel[c];
                    pixel += 4;
                }
            }
        }
        std::uint8_t* out = target.row(y0 + y) + 4 * x0;
        for (std::size_t i = 0; i < line.size(); ++i)
            out[i] = static_cast<std::uint8_t>(std::clamp(std::lround(line[i]), 0L, 255L));
    }
}

}  // namespace

void areaAverage(const BGRAFrame& source, BGRAFrame& target, int width, int height) {
    target.fillBlack(width, height);
    if (width <= 0 || height <= 0 || source.width <= 0 || source.height <= 0)
        return;
    scaleRegion(source, target, 0, 0, width, height);
}

void fitInto(const BGRAFrame& source, BGRAFrame& target, int width, int height) {
    target.fillBlack(width, height);
    if (source.width <= 0 || source.height <= 0)
        return;
    // At most one pixel of padding per axis: 101x75 in 102x76 is copied unchanged, leaving the
    // last column and row black, where scaling would blur it.
    if (source.width <= width && source.height <= height && width - source.width <= 1 &&
        height - source.height <= 1) {
        for (int y = 0; y < source.height; ++y)
            std::memcpy(target.row(y), source.row(y), static_cast<std::size_t>(source.width) * 4);
        return;
    }
    const double scale =
        std::min(static_cast<double>(width) / source.width, static_cast<double>(height) / source.height);
    // 200x100 into 100x100 gives scale 0.5, so 100x50 placed 25 rows down. The lower bound of 1
    // keeps a very thin picture from rounding to nothing.
    const int fittedWidth = std::clamp(static_cast<int>(std::lround(source.width * scale)), 1, width);
    const int fittedHeight = std::clamp(static_cast<int>(std::lround(source.height * scale)), 1, height);
    scaleRegion(source, target, (width - fittedWidth) / 2, (height - fittedHeight) / 2, fittedWidth,
                fittedHeight);
}

}  // namespace clipmoor
