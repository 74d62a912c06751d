#include "DemoCore/geometry/FrameDiff.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace clipmoor::FrameDiff {
namespace {

// Keeps the weighted sums below 2^64: a sum reaches at most 255000 * width * height.
constexpr std::size_t maxSide = std::size_t{1} << 20;

// Luma weights in thousandths, so that a pixel's grey level times 1000 stays an integer.
constexpr std::uint32_t redWeight = 299;
constexpr std::uint32_t greenWeight = 587;
constexpr std::uint32_t blueWeight = 114;
constexpr std::uint32_t lumaScale = redWeight + greenWeight + blueWeight;

std::size_t bytesPerPixel(PixelFormat format) {
    switch (format) {
        case PixelFormat::bgra8Premultiplied:
            return 4;
        case PixelFormat::grey8:
            return 1;
        case PixelFormat::invalid:
            break;
    }
    return 0;
}

bool fitsItsBytes(const PixelView& image, std::size_t pixelBytes) {
    if (pixelBytes == 0 || image.width == 0 || image.height == 0 || image.width > maxSide ||
        image.height > maxSide) {
        return false;
    }
    const std::size_t rowBytes = image.width * pixelBytes;
    if (image.bytesPerRow < rowBytes) {
        return false;
    }
    // The last row needs only its pixels, not the padding after them.
    std::size_t needed = 0;
    if (__builtin_mul_overflow(image.bytesPerRow, image.height - 1, &needed) ||
        __builtin_add_overflow(needed, rowBytes, &needed)) {
        return false;
    }
    return image.bytes.size() >= needed;
}

// How much of thumbnail cell `target` the source pixel `source` covers along one axis. Coordinates are
// scaled so that both grids are integral: a source pixel spans `side` units and a thumbnail cell spans
// `count` units (the source length), so every overlap is a whole number and a cell's weights sum to
// `count`.
struct Cover {
    std::uint32_t source;
    std::uint32_t target;
    std::uint32_t weight;
};

// The covers of one axis of `count` source pixels, ordered by source pixel.
std::vector<Cover> coversOfAxis(std::size_t count) {
    std::vector<Cover> covers;
    covers.reserve(count + side);
    for (std::size_t source = 0; source < count; ++source) {
        const std::size_t begin = source * side;
        const std::size_t end = begin + side;
        for (std::size_t target = begin / count; target < side && target * count < end; ++target) {
            const std::size_t overlap = std::min(end, (target + 1) * count) - std::max(begin, target * count);
            covers.push_back({static_cast<std::uint32_t>(source), static_cast<std::uint32_t>(target),
                              static_cast<std::uint32_t>(overlap)});
        }
    }
    return covers;
}

// Grey levels times 1000 of one source row.
void lumaOfRow(const std::uint8_t* row, std::size_t width, PixelFormat format,
               std::vector<std::uint32_t>& out) {
    if (format == PixelFormat::grey8) {
        for (std::size_t x = 0; x < width; ++x) {
            out[x] = lumaScale * row[x];
        }
        return;
    }
    for (std::size_t x = 0; x < width; ++x) {
        const std::uint8_t* pixel = row + 4 * x;
        out[x] = blueWeight * pixel[0] + greenWeight * pixel[1] + redWeight * pixel[2];
    }
}

}  // namespace

std::optional<Thumbnail> thumbnail(const PixelView& image) {
    const std::size_t pixelBytes = bytesPerPixel(image.format);
    if (!fitsItsBytes(image, pixelBytes)) {
        return std::nullopt;
    }
    const std::vector<Cover> columns = coversOfAxis(image.width);
    const std::vector<Cover> rows = coversOfAxis(image.height);

    std::vector<std::uint32_t> luma(image.width);
    std::array<std::uint64_t, side> rowSums{};
    std::vector<std::uint64_t> sums(side * side, 0);
    auto rowCover = rows.begin();
    for (std::size_t y = 0; y < image.height; ++y) {
        lumaOfRow(image.bytes.data() + y * image.bytesPerRow, image.width, image.format, luma);
        rowSums.fill(0);
        for (const Cover& column : columns) {
            rowSums[column.target] += std::uint64_t{column.weight} * luma[column.source];
        }
        for (; rowCover != rows.end() && rowCover->source == y; ++rowCover) {
            std::uint64_t* cells = sums.data() + rowCover->target * side;
            for (std::size_t x = 0; x < side; ++x) {
                cells[x] += rowCover->weight * rowSums[x];
            }
        }
    }

    // Each cell's weights total width * height scaled units; one rounding, halves up, at the end.
    const std::uint64_t divisor = std::uint64_t{lumaScale} * image.width * image.height;
    Thumbnail result{};
    for (std::size_t i = 0; i < result.size(); ++i) {
        result[i] = static_cast<std::uint8_t>((sums[i] + divisor / 2) / divisor);
    }
    return result;
}

double changedFraction(const PixelView& a, const PixelView& b) {
    const auto thumbnailA = thumbnail(a);
    if (!thumbnailA) {
        return 0;
    }
    const auto thumbnailB = thumbnail(b);
    if (!thumbnailB) {
        return 0;
    }
    return changedFraction(std::span<const std::uint8_t>(*thumbnailA),
                           std::span<const std::uint8_t>(*thumbnailB));
}

double changedFraction(std::span<const std::uint8_t> thumbnailsA, std::span<const std::uint8_t> thumbnailsB) {
    if (thumbnailsA.empty() || thumbnailsA.size() != thumbnailsB.size()) {
        return 0;
    }
    std::size_t changed = 0;
    for (std::size_t i = 0; i < thumbnailsA.size(); ++i) {
        if (std::abs(int{thumbnailsA[i]} - int{thumbnailsB[i]}) > threshold) {
            ++changed;
        }
    }
    return static_cast<double>(changed) / static_cast<double>(thumbnailsA.size());
}

}  // namespace clipmoor::FrameDiff
