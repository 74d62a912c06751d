/*
 * Draws shapes and pictures through cairo straight into the bytes of a bitmap. A Painter or a
 * source surface borrows the pixels it is given, so those bytes must outlive it. dropShadow draws
 * and blurs on a small layer of its own, then hands that layer to layOver to blend onto the
 * target.
 */
#include "drawing/Cairo.h"

#include <algorithm>
#include <cmath>

namespace clipmoor::drawing {

Painter::Painter(pixels::MutableImageView target)
    : surface_(cairo_image_surface_create_for_data(target.data, CAIRO_FORMAT_ARGB32, target.width,
                                                   target.height, static_cast<int>(target.stride))),
      cr_(cairo_create(surface_.get())) {}

// The context is released first, then the flush pushes pending drawing into the borrowed bytes
// before the surface goes.
Painter::~Painter() {
    cr_.reset();
    cairo_surface_flush(surface_.get());
}

Surface sourceSurface(const ImageView& image) {
    // Cairo takes mutable bytes for every surface; a source surface is only read.
    return Surface(cairo_image_surface_create_for_data(const_cast<unsigned char*>(image.data),
                                                       CAIRO_FORMAT_ARGB32, image.width, image.height,
                                                       static_cast<int>(image.stride)));
}

void roundedRect(cairo_t* cr, const Rect& rect, double radius) {
    // A 100 by 40 rectangle asked for radius 30 gets 20. Width and height must not be negative, as
    // the clamp needs an upper bound of at least zero.
    const double r = std::clamp(radius, 0.0, std::min(rect.width, rect.height) * 0.5);
    if (r <= 0) {
        cairo_rectangle(cr, rect.x, rect.y, rect.width, rect.height);
        return;
    }
    const double x0 = rect.x;
    const double y0 = rect.y;
    const double x1 = rect.maxX();
    const double y1 = rect.maxY();
    // Without a new sub-path, cairo would join the current point to the first arc with a line.
    cairo_new_sub_path(cr);
    cairo_arc(cr, x1 - r, y0 + r, r, -M_PI / 2, 0);
    cairo_arc(cr, x1 - r, y1 - r, r, 0, M_PI / 2);
    cairo_arc(cr, x0 + r, y1 - r, r, M_PI / 2, M_PI);
    cairo_arc(cr, x0 + r, y0 + r, r, M_PI, 3 * M_PI / 2);
    cairo_close_path(cr);
}

void setColor(cairo_t* cr, const RGBA& color) {
    cairo_set_source_rgba(cr, color.red, color.green, color.blue, color.alpha);
}

void dropShadow(Bitmap& target, double alpha, double sigma, double drop, const Rect& bounds,
                const std::function<void(cairo_t*)>& shape) {
    // The blurred shape reaches about three sigmas beyond its edge.
    const double spread = std::ceil(3 * std::max(0.0, sigma)) + 1;
    // With sigma 10 the spread is 31, so bounds at (100, 100) sized 200 by 50 with drop 5 give an
    // area at (69, 74) sized 262 by 112.
    const pixels::PixelRect area =
        pixels::intersection(pixels::enclosing(Rect(bounds.x - spread, bounds.y - spread + drop,
                                                    bounds.width + 2 * spread, bounds.height + 2 * spread)),
                             pixels::PixelRect{0, 0, target.width(), target.height()});
    if (area.empty())
        return;
    Bitmap layer(area.width, area.height);
    {
        // This scope ends before the blur, so the shape is flushed into the layer by then.
        Painter painter(layer);
        cairo_translate(painter.cr(), -area.x, -area.y + drop);
        cairo_set_source_rgba(painter.cr(), 0, 0, 0, alpha);
        shape(painter.cr());
    }
    pixels::gaussianBlur(pixels::MutableImageView::of(layer), sigma, pixels::Edge::transparent);
    layOver(target, layer, area.x, area.y);
}

void layOver(Bitmap& target, const Bitmap& layer, double x, double y, double opacity) {
    if (layer.empty() || opacity <= 0)
        return;
    Painter painter(target);
    const Surface source = sourceSurface(layer.view());
    cairo_set_source_surface(painter.cr(), source.get(), x, y);
    cairo_pattern_set_filter(cairo_get_source(painter.cr()), CAIRO_FILTER_BILINEAR);
    cairo_rectangle(painter.cr(), x, y, layer.width(), layer.height());
    // The clip keeps the paint, which otherwise covers the whole target, to the layer's rectangle.
    cairo_clip(painter.cr());
    cairo_paint_with_alpha(painter.cr(), std::min(1.0, opacity));
}

}  // namespace clipmoor::drawing
