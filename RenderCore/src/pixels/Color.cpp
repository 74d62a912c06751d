/*
 * Adjusts colour and sharpness in place on premultiplied pixels stored blue, green, red, alpha.
 * Both operations leave the alpha byte alone and clamp each colour to it, so the pixels stay
 * validly premultiplied. Sharpening works from separate luma planes, so pixels already rewritten
 * do not affect later ones.
 */
#include <algorithm>
#include <cmath>
#include <vector>

#include "Kernels.h"

// Plain loops written for the vectoriser; its cautious -O2 cost model skips most of them.
#pragma GCC optimize("O3")

namespace clipmoor::pixels {
namespace {

// Rec. 709 luma weights, on the sRGB-encoded values.
constexpr float lumaR = 0.2126f;
// The three weights sum to 1, so a grey has its own value as luma and saturation leaves it
// unchanged.
constexpr float lumaG = 0.7152f;
constexpr float lumaB = 0.0722f;

}  // namespace

void colorControls(MutableImageView image, const ColorControls& controls) {
    const auto brightness = static_cast<float>(controls.brightness);
    const auto saturation = static_cast<float>(controls.saturation);
    const auto contrast = static_cast<float>(controls.contrast);
    for (int y = 0; y < image.height; ++y) {
        std::uint8_t* p = image.row(y);
        for (int x = 0; x < image.width; ++x, p += 4) {
            const int a = p[3];
            // A fully transparent pixel has no colour to recover, and the division below would be
            // by zero.
            if (a == 0)
                continue;
            // Straight colour, 0-1.
            const float unit = 1.0f / static_cast<float>(a);
            float b = p[0] * unit;
            float g = p[1] * unit;
            float r = p[2] * unit;
            const float luma = lumaR * r + lumaG * g + lumaB * b;
            // Saturation scales the distance from luma, brightness shifts the result, and contrast
            // then stretches it about mid-grey. A grey of 0.5 with brightness 0.1 and contrast 2
            // becomes (0.6 - 0.5) * 2 + 0.5 = 0.7. Clamping waits until the end, so intermediate
            // values may leave 0-1.
            b = ((luma + saturation * (b - luma) + brightness) - 0.5f) * contrast + 0.5f;
            g = ((luma + saturation * (g - luma) + brightness) - 0.5f) * contrast + 0.5f;
            r = ((luma + saturation * (r - luma) + brightness) - 0.5f) * contrast + 0.5f;
            const float alpha = static_cast<float>(a);
            p[0] = detail::toByte(std::clamp(b, 0.0f, 1.0f) * alpha);
            p[1] = detail::toByte(std::clamp(g, 0.0f, 1.0f) * alpha);
            p[2] = detail::toByte(std::clamp(r, 0.0f, 1.0f) * alpha);
        }
    }
}

// An unsharp mask: `radius` is passed on as the blur's sigma. Below 0.2 the blur does nothing,
// both planes stay equal and no detail is added.
void sharpenLuminance(MutableImageView image, double sharpness, double radius) {
    if (image.empty() || !(sharpness > 0))
        return;
    // Luma of the premultiplied pixels, blurred; the detail it loses is added back, scaled.
    const auto w = static_cast<std::size_t>(image.width);
    // Kept per thread: a sharpened frame per output frame would otherwise map fresh pages each time.
    thread_local std::vector<std::uint8_t> luma;
    thread_local std::vector<std::uint8_t> blurred;
    // Rows are packed without padding, hence the width as stride in the blur call. Every byte is
    // written below, so nothing left from an earlier image is read.
    luma.resize(w * static_cast<std::size_t>(image.height));
    for (int y = 0; y < image.height; ++y) {
        const std::uint8_t* p = image.row(y);
        std::uint8_t* l = &luma[static_cast<std::size_t>(y) * w];
        for (int x = 0; x < image.width; ++x, p += 4)
            l[x] = detail::toByte(lumaB * p[0] + lumaG * p[1] + lumaR * p[2]);
    }
    // The blur works in place, so it gets a copy and the sharp luma survives for the difference.
    blurred.assign(luma.begin(), luma.end());
    detail::blurChannels(blurred.data(), image.width, image.height, image.width, 1, radius, Edge::extend);
    const auto amount = static_cast<float>(sharpness);
    for (int y = 0; y < image.height; ++y) {
        std::uint8_t* p = image.row(y);
        const std::uint8_t* l = &luma[static_cast<std::size_t>(y) * w];
        const std::uint8_t* lb = &blurred[static_cast<std::size_t>(y) * w];
        for (int x = 0; x < image.width; ++x, p += 4) {
            const float a = p[3];
            // Luma 120 against a blurred 100 at sharpness 0.5 adds 10 to each colour. One shared
            // delta changes lightness but keeps the differences between channels, except where the
            // clamp cuts in.
            const float delta = amount * static_cast<float>(l[x] - lb[x]);
            for (int c = 0; c < 3; ++c)
                p[c] = detail::toByte(std::clamp(p[c] + delta, 0.0f, a));
        }
    }
}

}  // namespace clipmoor::pixels
