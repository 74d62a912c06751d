// Axis-aligned resampling with a separable triangle filter: as wide as one source pixel when
// magnifying (bilinear), as wide as one destination pixel's footprint when reducing (an area average
// that does not alias). Each destination row gathers its source rows first (vertical taps over only
// the columns the row needs), then its columns, so no intermediate image is held.

#include <algorithm>
#include <cmath>
#include <vector>

#include "Kernels.h"

// Plain loops written for the vectoriser; its cautious -O2 cost model skips most of them.
#pragma GCC optimize("O3")

namespace clipmoor::pixels {
namespace {

struct Taps {
    int first = 0;  // first destination index written
    std::vector<int> start;
    std::vector<int> count;
    std::vector<float> weights;  // `count` per destination index, in order
    std::vector<std::size_t> offset;
    std::vector<std::int32_t> gather;  // per weight: 4 × (clamped source index − sourceLow)
    int sourceLow = 0;
    int sourceHigh = 0;  // source indices read: [sourceLow, sourceHigh)
};

// Destination indices whose centres lie in [toStart, toStart + toSize) and inside [0, destinationSize).
Taps tapsFor(double fromStart, double fromSize, double toStart, double toSize, int sourceSize,
             int destinationSize) {
    Taps taps;
    const double scale = toSize / fromSize;  // destination pixels per source pixel
    const double support = std::max(1.0, 1.0 / scale);
    const int first = std::max(0, static_cast<int>(std::ceil(toStart - 0.5)));
    const int last = std::min(destinationSize, static_cast<int>(std::ceil(toStart + toSize - 0.5)));
    taps.first = first;
    taps.sourceLow = sourceSize;
    taps.sourceHigh = 0;
    for (int i = first; i < last; ++i) {
        const double centre = fromStart + (i + 0.5 - toStart) / scale;  // in source pixels
        int lo = static_cast<int>(std::floor(centre - support + 0.5));
        int hi = static_cast<int>(std::ceil(centre + support - 0.5));
        const auto weight = [&](int s) { return std::max(0.0, 1.0 - std::abs(s + 0.5 - centre) / support); };
        // Taps of weight 0 at either end cost time and add nothing; a pixel centre exactly on a
        // source centre keeps one tap.
        while (hi > lo && weight(lo) <= 0)
            ++lo;
        while (hi > lo && weight(hi) <= 0)
            --hi;
        taps.offset.push_back(taps.weights.size());
        double total = 0;
        const std::size_t begin = taps.weights.size();
        for (int s = lo; s <= hi; ++s) {
            const double w = weight(s);
            taps.weights.push_back(static_cast<float>(w));
            total += w;
        }
        if (total <= 0) {  // cannot happen for support ≥ 1; kept so a weight sum is never zero
            taps.weights[begin] = 1;
            total = 1;
        }
        for (std::size_t k = begin; k < taps.weights.size(); ++k)
            taps.weights[k] = static_cast<float>(taps.weights[k] / total);
        taps.start.push_back(lo);
        taps.count.push_back(hi - lo + 1);
        taps.sourceLow = std::min(taps.sourceLow, std::clamp(lo, 0, sourceSize - 1));
        taps.sourceHigh = std::max(taps.sourceHigh, std::clamp(hi, 0, sourceSize - 1) + 1);
    }
    return taps;
}

}  // namespace

void resample(const ImageView& source, const Rect& from, MutableImageView destination, const Rect& to,
              Blend blend, double opacity) {
    if (source.empty() || destination.empty() || !(from.width > 0) || !(from.height > 0) || !(to.width > 0) ||
        !(to.height > 0) || !(opacity > 0))
        return;
    const Taps rows = tapsFor(from.y, from.height, to.y, to.height, source.height, destination.height);
    Taps columns = tapsFor(from.x, from.width, to.x, to.width, source.width, destination.width);
    for (std::size_t i = 0; i < columns.start.size(); ++i)
        for (int k = 0; k < columns.count[i]; ++k)
            columns.gather.push_back(
                4 * (std::clamp(columns.start[i] + k, 0, source.width - 1) - columns.sourceLow));
    if (columns.start.empty() || rows.start.empty())
        return;
    const float alpha = static_cast<float>(std::min(1.0, opacity));
    const int spanLow = columns.sourceLow;
    const int spanWidth = columns.sourceHigh - columns.sourceLow;
    std::vector<float> gathered(static_cast<std::size_t>(spanWidth) * 4);
    for (std::size_t j = 0; j < rows.start.size(); ++j) {
        // Vertical taps over the columns this row needs.
        std::fill(gathered.begin(), gathered.end(), 0.0f);
        for (int k = 0; k < rows.count[j]; ++k) {
            const float w = rows.weights[rows.offset[j] + static_cast<std::size_t>(k)];
            const int sy = std::clamp(rows.start[j] + k, 0, source.height - 1);
            const std::uint8_t* src = source.pixel(spanLow, sy);
            for (int c = 0; c < spanWidth * 4; ++c)
                gathered[static_cast<std::size_t>(c)] += w * src[c];
        }
        std::uint8_t* out = destination.pixel(columns.first, rows.first + static_cast<int>(j));
        for (std::size_t i = 0; i < columns.start.size(); ++i, out += 4) {
            float px[4] = {0, 0, 0, 0};
            const float* w = &columns.weights[columns.offset[i]];
            const std::int32_t* at = &columns.gather[columns.offset[i]];
            for (int k = 0; k < columns.count[i]; ++k) {
                const float* g = &gathered[static_cast<std::size_t>(at[k])];
                for (int c = 0; c < 4; ++c)
                    px[c] += w[k] * g[c];
            }
            if (blend == Blend::copy) {
                for (int c = 0; c < 4; ++c)
                    out[c] = detail::toByte(px[c] * alpha);
            } else {
                const float keep = 1.0f - px[3] * alpha / 255.0f;
                for (int c = 0; c < 4; ++c)
                    out[c] = detail::toByte(px[c] * alpha + out[c] * keep);
            }
        }
    }
}

Bitmap resized(const ImageView& source, int width, int height) {
    Bitmap out(width, height);
    MutableImageView view = MutableImageView::of(out);
    resample(source, Rect(0, 0, source.width, source.height), view, Rect(0, 0, width, height));
    return out;
}

}  // namespace clipmoor::pixels
