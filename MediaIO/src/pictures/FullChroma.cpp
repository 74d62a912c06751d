#include "FullChroma.h"

#include <cstring>

namespace clipmoor::pictures {
namespace {

// BT.709 (Kr 0.2126, Kb 0.0722) from full-range RGB to limited-range YCbCr, in 15-bit fixed point.
constexpr double kr = 0.2126, kb = 0.0722, kg = 1 - kr - kb;
constexpr double lumaScale = 219.0 / 255.0, chromaScale = 224.0 / 255.0;
constexpr int fraction = 15;
constexpr std::int32_t one = 1 << fraction;

constexpr std::int32_t fixed(double value) {
    return static_cast<std::int32_t>(value * one + (value < 0 ? -0.5 : 0.5));
}

constexpr std::int32_t yR = fixed(kr * lumaScale), yG = fixed(kg * lumaScale), yB = fixed(kb * lumaScale);
constexpr std::int32_t cbR = fixed(-kr / (2 * (1 - kb)) * chromaScale),
                       cbG = fixed(-kg / (2 * (1 - kb)) * chromaScale), cbB = fixed(0.5 * chromaScale);
constexpr std::int32_t crR = fixed(0.5 * chromaScale), crG = fixed(-kg / (2 * (1 - kr)) * chromaScale),
                       crB = fixed(-kb / (2 * (1 - kr)) * chromaScale);
// The offsets with the rounding half: every sum stays positive, so the shift rounds to nearest.
constexpr std::int32_t yOffset = 16 * one + one / 2, cOffset = 128 * one + one / 2;

}  // namespace

// A plain loop for the vectoriser; the cautious -O2 cost model leaves it scalar, and AVX2 (where the
// processor has it) converts eight pixels per step instead of four.
#pragma GCC push_options
#pragma GCC optimize("O3")

namespace {

// ThreadSanitizer instruments the clones' resolver, which the loader runs before the sanitizer is set
// up: under it the row is converted by the default loop alone.
#if defined(__x86_64__) && !defined(__SANITIZE_THREAD__)
__attribute__((target_clones("avx2", "default")))
#endif
void convertRow(const std::uint8_t* __restrict in, int width, std::uint8_t* __restrict y,
                std::uint8_t* __restrict cb, std::uint8_t* __restrict cr) {
    for (int x = 0; x < width; ++x) {
        // B, G, R, A in memory, one little-endian word (a copy, as rows need not be aligned).
        std::uint32_t pixel;
        std::memcpy(&pixel, in + 4 * x, 4);
        const auto b = static_cast<std::int32_t>(pixel & 0xFF);
        const auto g = static_cast<std::int32_t>((pixel >> 8) & 0xFF);
        const auto r = static_cast<std::int32_t>((pixel >> 16) & 0xFF);
        y[x] = static_cast<std::uint8_t>((yR * r + yG * g + yB * b + yOffset) >> fraction);
        cb[x] = static_cast<std::uint8_t>((cbR * r + cbG * g + cbB * b + cOffset) >> fraction);
        cr[x] = static_cast<std::uint8_t>((crR * r + crG * g + crB * b + cOffset) >> fraction);
    }
}

}  // namespace

#pragma GCC pop_options

void bgraToYUV444(const ImageView& picture, const PlanarYUV& out, int firstRow, int rows) {
    for (int row = firstRow; row < firstRow + rows; ++row) {
        convertRow(picture.row(row), picture.width,
                   out.planes[0] + static_cast<std::ptrdiff_t>(row) * out.strides[0],
                   out.planes[1] + static_cast<std::ptrdiff_t>(row) * out.strides[1],
                   out.planes[2] + static_cast<std::ptrdiff_t>(row) * out.strides[2]);
    }
}

}  // namespace clipmoor::pictures
