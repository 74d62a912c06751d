/*
 * Clips rectangles and image views to the part they share, and builds and undoes premultiplied
 * byte pixels. Both sub functions clip through intersection and then point into the same pixel
 * memory with the old stride, so a sub-view copies nothing and must not outlive its image.
 */
#include <algorithm>
#include <cmath>

#include "RenderCore/Pixels.h"

namespace clipmoor::pixels {

PixelRect intersection(const PixelRect& a, const PixelRect& b) {
    const int x0 = std::max(a.x, b.x);
    const int y0 = std::max(a.y, b.y);
    const int x1 = std::min(a.maxX(), b.maxX());
    const int y1 = std::min(a.maxY(), b.maxY());
    // Rectangles that merely touch share no pixels, so they give the empty result too.
    if (x1 <= x0 || y1 <= y0)
        return {};
    return {x0, y0, x1 - x0, y1 - y0};
}

PixelRect enclosing(const Rect& rect) {
    // Beyond int's range nothing of an image can be covered; clamp before converting.
    const auto toInt = [](double v) { return static_cast<int>(std::clamp(v, -1e9, 1e9)); };
    const int x0 = toInt(std::floor(rect.x));
    const int y0 = toInt(std::floor(rect.y));
    // Rounds outwards so partly covered pixels count: x 1.2 with width 2 spans 1.2 to 3.2 and
    // gives columns 1 to 3.
    const int x1 = toInt(std::ceil(rect.x + rect.width));
    const int y1 = toInt(std::ceil(rect.y + rect.height));
    if (!(x1 > x0 && y1 > y0))
        return {};
    return {x0, y0, x1 - x0, y1 - y0};
}

MutableImageView MutableImageView::sub(const PixelRect& rect) const {
    const PixelRect r = intersection(rect, bounds());
    if (r.empty())
        return {};
    return {pixel(r.x, r.y), r.width, r.height, stride};
}

ImageView sub(const ImageView& view, const PixelRect& rect) {
    const PixelRect r = intersection(rect, {0, 0, view.width, view.height});
    if (r.empty())
        return {};
    return {view.pixel(r.x, r.y), r.width, r.height, view.stride};
}

Pixel pixelFromRGBA(double red, double green, double blue, double alpha) {
    const double a = std::clamp(alpha, 0.0, 1.0);
    const auto channel = [a](double c) {
        // Scales by alpha before rounding: full red at alpha 0.5 is 127.5, stored as 128.
        return static_cast<std::uint8_t>(std::lround(std::clamp(c, 0.0, 1.0) * a * 255));
    };
    return {channel(blue), channel(green), channel(red), static_cast<std::uint8_t>(std::lround(a * 255))};
}

Pixel unpremultiplied(Pixel p) {
    if (p.a == 0)
        return {};
    const auto channel = [&](std::uint8_t c) {
        // Adding half of alpha rounds to nearest: 64 at alpha 128 gives 16384 / 128 = 128. The cap
        // holds a channel larger than its alpha at 255.
        return static_cast<std::uint8_t>(std::min(255, (c * 255 + p.a / 2) / p.a));
    };
    return {channel(p.b), channel(p.g), channel(p.r), p.a};
}

}  // namespace clipmoor::pixels
