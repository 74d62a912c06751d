#pragma once
// Image kernels of the render core and the still composer, on premultiplied BGRA8 (MediaIO's Bitmap
// layout), origin at the top left. Every kernel is a pure function of its arguments: its scratch
// memory is its own (kept per thread between calls), so any number may run at once on different images. A
// kernel that cannot get its scratch memory throws std::bad_alloc and may leave its destination partly
// written.

#include <cstddef>
#include <cstdint>

#include "DemoCore/geometry/Geometry.h"
#include "MediaIO/Bitmap.h"

namespace clipmoor::pixels {

// A rectangle of whole pixels.
struct PixelRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;

    int maxX() const { return x + width; }
    int maxY() const { return y + height; }
    bool empty() const { return width <= 0 || height <= 0; }
    bool operator==(const PixelRect&) const = default;
};

// The common part of two rectangles; empty (all zero) when they do not overlap.
PixelRect intersection(const PixelRect& a, const PixelRect& b);
// The smallest whole-pixel rectangle that holds `rect` (edges rounded outwards).
PixelRect enclosing(const Rect& rect);

// Pixels a kernel may write. Sub-views share their parent's rows.
struct MutableImageView {
    std::uint8_t* data = nullptr;
    int width = 0;
    int height = 0;
    std::ptrdiff_t stride = 0;

    static MutableImageView of(Bitmap& bitmap) {
        return {bitmap.data(), bitmap.width(), bitmap.height(), bitmap.stride()};
    }
    std::uint8_t* row(int y) const { return data + stride * y; }
    std::uint8_t* pixel(int x, int y) const { return row(y) + 4 * x; }
    bool empty() const { return !data || width <= 0 || height <= 0; }
    ImageView view() const { return {data, width, height, stride}; }
    PixelRect bounds() const { return {0, 0, width, height}; }
    // The part of the view inside `rect` (clipped to the view).
    MutableImageView sub(const PixelRect& rect) const;
};

// The part of a view inside `rect` (clipped to the view).
ImageView sub(const ImageView& view, const PixelRect& rect);

// One premultiplied BGRA pixel, in memory order.
struct Pixel {
    std::uint8_t b = 0;
    std::uint8_t g = 0;
    std::uint8_t r = 0;
    std::uint8_t a = 0;

    bool operator==(const Pixel&) const = default;
};

// A straight (unpremultiplied) sRGB colour, components 0-1, made premultiplied and rounded.
Pixel pixelFromRGBA(double red, double green, double blue, double alpha);
// The straight colour of a premultiplied pixel (transparent stays transparent black).
Pixel unpremultiplied(Pixel pixel);

// What lies beyond an image's edge for kernels that read past it.
enum class Edge {
    extend,       // the edge pixels repeat without end (a clamped image)
    transparent,  // transparent black (a shape's alpha, for shadows)
};

// Gaussian blur of standard deviation `sigma` pixels, in place. Accurate to a true Gaussian within
// what 8-bit output shows; cost does not grow with sigma. Sigma below 0.2 leaves the image as it is;
// one above the image's longer side counts as that side.
void gaussianBlur(MutableImageView image, double sigma, Edge edge = Edge::extend);

// Mosaic of `box` (clipped to the image): a grid of `cell`-pixel squares with one corner at (originX,
// originY), each square filled with the average of its pixels inside the box. Pixels outside the box
// are not read or written. A cell below 1 pixel is taken as 1.
void pixellate(MutableImageView image, const PixelRect& box, double cell, double originX, double originY);

// The average of the premultiplied pixels in `box` (clipped to the image); transparent when empty.
Pixel areaAverage(const ImageView& image, const PixelRect& box);

// Every pixel of `box` (clipped to the image) becomes `colour`.
void fill(MutableImageView image, const PixelRect& box, Pixel colour);

// Brightness is added, saturation mixes with the pixel's luminance (1 = unchanged, 0 = grey) and
// contrast stretches about mid-grey (1 = unchanged); applied in that order to the straight colour,
// alpha kept.
struct ColorControls {
    double brightness = 0;
    double saturation = 1;
    double contrast = 1;
};
void colorControls(MutableImageView image, const ColorControls& controls);

// Unsharp mask of the luminance: each pixel gains sharpness × (its luminance − the luminance blurred
// with sigma `radius`) on every colour channel. Sharpness 0 or less leaves the image as it is.
void sharpenLuminance(MutableImageView image, double sharpness, double radius);

enum class Blend {
    copy,  // the destination pixel becomes the sampled one
    over,  // the sampled pixel is laid over the destination (source over, premultiplied)
};

// Draws the part `from` of `source` (fractional source pixels) stretched onto `to` (fractional
// destination pixels), axis-aligned, with a filter that interpolates when magnifying and averages
// the covered area when reducing. Reads beyond the source's edge repeat its edge pixels; only the
// destination pixels whose centres lie in `to` (and in the destination) are written, scaled by
// `opacity` (0-1). `source` and `destination` must not share memory.
void resample(const ImageView& source, const Rect& from, MutableImageView destination, const Rect& to,
              Blend blend = Blend::copy, double opacity = 1);

// A new bitmap of `width` × `height` holding the whole of `source` stretched onto it.
Bitmap resized(const ImageView& source, int width, int height);

}  // namespace clipmoor::pixels
