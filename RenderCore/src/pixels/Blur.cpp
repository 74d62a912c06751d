// Gaussian blur as separable passes over padded lines of floats. Small sigmas use the sampled Gaussian
// itself; larger ones a cascade of four box filters whose widths match the Gaussian's variance, so the
// cost per pixel stays the same whatever the sigma. Lines are padded by the filters' whole reach with
// what lies beyond the edge, so pixels near an edge see the same neighbourhood as a clamped (or
// transparent) infinite image would give them.

#include <algorithm>
#include <cmath>
#include <vector>

#include "Kernels.h"

// Plain loops written for the vectoriser; its cautious -O2 cost model skips most of them.
#pragma GCC optimize("O3")

namespace clipmoor::pixels {
namespace {

constexpr double directSigmaLimit = 3;
constexpr int boxCount = 4;
// Columns blurred together by the vertical pass: wide enough to vectorise, small enough for the cache.
constexpr int stripWidth = 32;

struct BlurPasses {
    std::vector<float> kernel;  // the sampled Gaussian, centre in the middle; empty for the box cascade
    std::vector<int> boxRadii;
    int reach = 0;  // how far one output pixel reads on either side
};

BlurPasses passesFor(double sigma) {
    BlurPasses passes;
    if (sigma < directSigmaLimit) {
        const int radius = std::max(1, static_cast<int>(std::ceil(sigma * 3.5)));
        double total = 0;
        for (int i = -radius; i <= radius; ++i) {
            const double w = std::exp(-0.5 * i * i / (sigma * sigma));
            passes.kernel.push_back(static_cast<float>(w));
            total += w;
        }
        for (float& w : passes.kernel)
            w = static_cast<float>(w / total);
        passes.reach = radius;
        return passes;
    }
    // Widths wl and wl + 2 (both odd), m boxes of the smaller, chosen so the summed variances match
    // sigma squared as closely as whole widths allow.
    const double n = boxCount;
    int wl = static_cast<int>(std::floor(std::sqrt(12 * sigma * sigma / n + 1)));
    if (wl % 2 == 0)
        --wl;
    const double m = std::round((12 * sigma * sigma - n * wl * wl - 4 * n * wl - 3 * n) / (-4.0 * wl - 4));
    for (int i = 0; i < boxCount; ++i) {
        const int width = i < m ? wl : wl + 2;
        passes.boxRadii.push_back(width / 2);
        passes.reach += width / 2;
    }
    return passes;
}

// Runs the passes over `line` ([length][lanes] floats, padded by `reach` on both sides); the blurred
// values end up in line positions [reach, length - reach). `scratch` is as large as `line`. `Lanes`
// fixes the lane count at compile time for the short lines of the horizontal pass (0: `lanes`).
template <int Lanes>
void blurLine(std::vector<float>& line, std::vector<float>& scratch, int length, int runtimeLanes,
              const BlurPasses& passes) {
    const int lanes = Lanes > 0 ? Lanes : runtimeLanes;
    const std::ptrdiff_t L = lanes;
    if (!passes.kernel.empty()) {
        const int r = passes.reach;
        const int taps = static_cast<int>(passes.kernel.size());
        const float* __restrict weights = passes.kernel.data();
        const float* __restrict in = line.data();
        float* __restrict out = scratch.data();
        for (int i = r; i < length - r; ++i) {
            float* __restrict o = out + i * L;
            for (int c = 0; c < lanes; ++c)
                o[c] = 0.0f;
            for (int k = 0; k < taps; ++k) {
                const float w = weights[k];
                const float* __restrict src = in + (i - r + k) * L;
                for (int c = 0; c < lanes; ++c)
                    o[c] += w * src[c];
            }
        }
        line.swap(scratch);
        return;
    }
    float sumStorage[Lanes > 0 ? Lanes : 1];
    std::vector<float> sumVector(Lanes > 0 ? 0 : static_cast<std::size_t>(lanes));
    float* __restrict sum = Lanes > 0 ? sumStorage : sumVector.data();
    int lo = 0;
    int hi = length;
    for (const int r : passes.boxRadii) {
        const float scale = 1.0f / static_cast<float>(2 * r + 1);
        const float* __restrict in = line.data();
        float* __restrict out = scratch.data();
        for (int c = 0; c < lanes; ++c)
            sum[c] = 0.0f;
        for (int i = lo; i <= lo + 2 * r; ++i)
            for (int c = 0; c < lanes; ++c)
                sum[c] += in[i * L + c];
        for (int i = lo + r; i < hi - r; ++i) {
            float* __restrict o = out + i * L;
            for (int c = 0; c < lanes; ++c)
                o[c] = sum[c] * scale;
            if (i + r + 1 < hi) {
                const float* __restrict add = in + (i + r + 1) * L;
                const float* __restrict drop = in + (i - r) * L;
                for (int c = 0; c < lanes; ++c)
                    sum[c] += add[c] - drop[c];
            }
        }
        lo += r;
        hi -= r;
        line.swap(scratch);
    }
}

void blurLine(std::vector<float>& line, std::vector<float>& scratch, int length, int lanes,
              const BlurPasses& passes, bool horizontal) {
    if (horizontal && lanes == 4)
        blurLine<4>(line, scratch, length, lanes, passes);
    else if (horizontal && lanes == 1)
        blurLine<1>(line, scratch, length, lanes, passes);
    else
        blurLine<0>(line, scratch, length, lanes, passes);
}

}  // namespace

namespace detail {

void blurChannels(std::uint8_t* data, int width, int height, std::ptrdiff_t stride, int channels,
                  double sigma, Edge edge) {
    if (!data || width <= 0 || height <= 0 || !(sigma >= 0.2))
        return;
    const BlurPasses passes = passesFor(std::min(sigma, 1e5));
    const int R = passes.reach;
    const bool extend = edge == Edge::extend;

    // Vertical: strips of columns, one padded line of rows per strip.
    {
        const int lanesMax = stripWidth * channels;
        const int length = height + 2 * R;
        std::vector<float> line(static_cast<std::size_t>(length) * static_cast<std::size_t>(lanesMax));
        std::vector<float> scratch(line.size());
        for (int x0 = 0; x0 < width; x0 += stripWidth) {
            const int lanes = std::min(stripWidth, width - x0) * channels;
            const auto L = static_cast<std::size_t>(lanes);
            for (int i = 0; i < length; ++i) {
                const int y = std::clamp(i - R, 0, height - 1);
                float* dst = &line[static_cast<std::size_t>(i) * L];
                if (!extend && (i < R || i >= R + height)) {
                    std::fill(dst, dst + lanes, 0.0f);
                    continue;
                }
                const std::uint8_t* src = data + stride * y + x0 * channels;
                for (int c = 0; c < lanes; ++c)
                    dst[c] = src[c];
            }
            blurLine(line, scratch, length, lanes, passes, false);
            for (int y = 0; y < height; ++y) {
                const float* src = &line[static_cast<std::size_t>(y + R) * L];
                std::uint8_t* dst = data + stride * y + x0 * channels;
                for (int c = 0; c < lanes; ++c)
                    dst[c] = toByte(src[c]);
            }
        }
    }
    // Horizontal: one padded line per row.
    {
        const int length = width + 2 * R;
        const auto L = static_cast<std::size_t>(channels);
        std::vector<float> line(static_cast<std::size_t>(length) * L);
        std::vector<float> scratch(line.size());
        for (int y = 0; y < height; ++y) {
            std::uint8_t* row = data + stride * y;
            for (int i = 0; i < length; ++i) {
                float* dst = &line[static_cast<std::size_t>(i) * L];
                if (!extend && (i < R || i >= R + width)) {
                    std::fill(dst, dst + channels, 0.0f);
                    continue;
                }
                const std::uint8_t* src = row + std::clamp(i - R, 0, width - 1) * channels;
                for (int c = 0; c < channels; ++c)
                    dst[c] = src[c];
            }
            blurLine(line, scratch, length, channels, passes, true);
            for (int x = 0; x < width * channels; ++x)
                row[x] = toByte(line[static_cast<std::size_t>(R) * L + static_cast<std::size_t>(x)]);
        }
    }
}

}  // namespace detail

void gaussianBlur(MutableImageView image, double sigma, Edge edge) {
    if (image.empty())
        return;
    detail::blurChannels(image.data, image.width, image.height, image.stride, 4, sigma, edge);
}

}  // namespace clipmoor::pixels
