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
// Floats of one row of a strip of columns blurred together by the vertical pass: wide enough to
// vectorise, small enough for the cache.
constexpr int stripLanes = 128;

struct BlurPasses {
    std::vector<float> kernel;  // the sampled Gaussian, centre in the middle; empty for the box cascade
    std::vector<int> boxRadii;
    int reach = 0;  // how far one output pixel reads on either side
};

BlurPasses passesFor(double sigma) {
    BlurPasses passes;
    if (sigma < directSigmaLimit) {
        const int radius = std::max(1, static_cast<int>(std::ceil(sigma * 3)));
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
        // The kernel is symmetric: each weight serves the pair of taps at the same distance.
        const float* __restrict weights = passes.kernel.data() + r;
        const float* __restrict in = line.data();
        float* __restrict out = scratch.data();
        for (int i = r; i < length - r; ++i) {
            float* __restrict o = out + i * L;
            const float* __restrict centre = in + i * L;
            for (int c = 0; c < lanes; ++c)
                o[c] = weights[0] * centre[c];
            for (int k = 1; k <= r; ++k) {
                const float w = weights[k];
                const float* __restrict before = centre - k * L;
                const float* __restrict after = centre + k * L;
                for (int c = 0; c < lanes; ++c)
                    o[c] += w * (before[c] + after[c]);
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

// Lines kept per thread: a frame renderer blurs every frame, and fresh buffers of this size would be
// mapped and zeroed each time. Each call sizes them before use; nothing carries over between calls.
std::vector<float>& lineScratch() {
    thread_local std::vector<float> line;
    return line;
}

std::vector<float>& passScratch() {
    thread_local std::vector<float> scratch;
    return scratch;
}

}  // namespace

namespace detail {

void blurChannels(std::uint8_t* data, int width, int height, std::ptrdiff_t stride, int channels,
                  double sigma, Edge edge) {
    if (!data || width <= 0 || height <= 0 || !(sigma >= 0.2))
        return;
    const BlurPasses passes = passesFor(std::min(sigma, double(std::max(width, height))));
    const int R = passes.reach;
    const bool extend = edge == Edge::extend;

    // Vertical: strips of columns, one padded line of rows per strip.
    {
        const int stripWidth = stripLanes / channels;
        const int lanesMax = stripWidth * channels;
        const int length = height + 2 * R;
        std::vector<float>& line = lineScratch();
        std::vector<float>& scratch = passScratch();
        line.resize(static_cast<std::size_t>(length) * static_cast<std::size_t>(lanesMax));
        scratch.resize(line.size());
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
        std::vector<float>& line = lineScratch();
        std::vector<float>& scratch = passScratch();
        line.resize(static_cast<std::size_t>(length) * L);
        scratch.resize(line.size());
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

namespace {

// From this sigma the blur runs on a copy reduced by `reductionFor`, then enlarged back: the result is
// smooth enough that the reduced grid loses nothing visible, and the work shrinks with its square.
constexpr double reducedSigma = 12;

int reductionFor(double sigma) {
    return sigma >= 16 ? 4 : 2;
}

// The image with a margin of `margin` pixels on every side filled as `edge` says, each f × f block
// averaged into one pixel. The margin (a multiple of f) keeps the reduced blur's own edge handling
// away from the picture, so a thin line along an edge repeats outwards as it would at full size.
Bitmap reduced(const MutableImageView& image, int f, int margin, Edge edge) {
    const int paddedWidth = image.width + 2 * margin;
    const int paddedHeight = image.height + 2 * margin;
    Bitmap out((paddedWidth + f - 1) / f, (paddedHeight + f - 1) / f);
    // Source column of each padded column; -1 where a transparent edge gives nothing.
    std::vector<int> columns(static_cast<std::size_t>(out.width()) * static_cast<std::size_t>(f));
    for (std::size_t i = 0; i < columns.size(); ++i) {
        const int x = static_cast<int>(i) - margin;
        columns[i] = edge == Edge::extend          ? std::clamp(x, 0, image.width - 1)
                     : (x >= 0 && x < image.width) ? x
                                                   : -1;
    }
    // Per block row: the f rows summed column by column, then each block's f columns.
    std::vector<std::uint32_t> rowSums(static_cast<std::size_t>(image.width) * 4);
    const std::uint32_t n = static_cast<std::uint32_t>(f * f);
    for (int by = 0; by < out.height(); ++by) {
        std::fill(rowSums.begin(), rowSums.end(), 0u);
        for (int k = 0; k < f; ++k) {
            int y = by * f + k - margin;
            if (edge == Edge::extend)
                y = std::clamp(y, 0, image.height - 1);
            else if (y < 0 || y >= image.height)
                continue;
            const std::uint8_t* __restrict p = image.row(y);
            std::uint32_t* __restrict sum = rowSums.data();
            for (int i = 0; i < image.width * 4; ++i)
                sum[i] += p[i];
        }
        std::uint8_t* o = out.row(by);
        for (int bx = 0; bx < out.width(); ++bx) {
            std::uint32_t block[4] = {0, 0, 0, 0};
            for (int k = 0; k < f; ++k) {
                const int x = columns[static_cast<std::size_t>(bx * f + k)];
                if (x < 0)
                    continue;
                for (int c = 0; c < 4; ++c)
                    block[c] += rowSums[static_cast<std::size_t>(4 * x + c)];
            }
            for (int c = 0; c < 4; ++c)
                o[4 * bx + c] = static_cast<std::uint8_t>((block[c] + n / 2) / n);
        }
    }
    return out;
}

}  // namespace

void gaussianBlur(MutableImageView image, double sigma, Edge edge) {
    if (image.empty() || !(sigma >= 0.2))
        return;
    // Past the longer side a larger sigma changes next to nothing, while the padding would grow.
    sigma = std::min(sigma, double(std::max(image.width, image.height)));
    const int f = reductionFor(sigma);
    if (!(sigma >= reducedSigma) || image.width < 4 * f || image.height < 4 * f) {
        detail::blurChannels(image.data, image.width, image.height, image.stride, 4, sigma, edge);
        return;
    }
    // The block average and the enlarging's triangle filter blur too (variances (f² − 1) / 12 and
    // f² / 6 in full pixels); the reduced blur makes up the rest.
    const double own = (f * f - 1) / 12.0 + f * f / 6.0;
    const double smallSigma = std::sqrt(std::max(sigma * sigma - own, 1.0)) / f;
    const int margin = f * (passesFor(smallSigma).reach + 2);
    Bitmap small = reduced(image, f, margin, edge);
    detail::blurChannels(small.data(), small.width(), small.height(), small.stride(), 4, smallSigma, edge);
    const double offset = double(margin) / f;
    resample(small.view(), Rect(offset, offset, double(image.width) / f, double(image.height) / f), image,
             Rect(0, 0, image.width, image.height));
}

}  // namespace clipmoor::pixels
