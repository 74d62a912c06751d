#pragma once
// Cairo over the render core's pictures: a Bitmap's bytes are cairo's ARGB32 layout, so a context
// draws straight into them. Drawing coordinates are output pixels, origin top left.

#include <cairo.h>

#include <functional>
#include <memory>

#include "DemoCore/geometry/Geometry.h"
#include "MediaIO/Bitmap.h"
#include "RenderCore/Background.h"
#include "RenderCore/Pixels.h"

namespace clipmoor::drawing {

struct SurfaceRelease {
    void operator()(cairo_surface_t* surface) const { cairo_surface_destroy(surface); }
};
struct ContextRelease {
    void operator()(cairo_t* cr) const { cairo_destroy(cr); }
};
using Surface = std::unique_ptr<cairo_surface_t, SurfaceRelease>;

// A cairo context drawing into pixels someone else owns; flushed into them when it ends.
class Painter {
  public:
    explicit Painter(pixels::MutableImageView target);
    explicit Painter(Bitmap& target) : Painter(pixels::MutableImageView::of(target)) {}
    Painter(const Painter&) = delete;
    Painter& operator=(const Painter&) = delete;
    ~Painter();

    cairo_t* cr() const { return cr_.get(); }
    bool ok() const { return cairo_status(cr_.get()) == CAIRO_STATUS_SUCCESS; }

  private:
    Surface surface_;
    std::unique_ptr<cairo_t, ContextRelease> cr_;
};

// A surface reading a picture in place (cairo only reads it when it is used as a source).
Surface sourceSurface(const ImageView& image);

// Appends a rounded rectangle to the path; the radius is held to half the shorter side.
void roundedRect(cairo_t* cr, const Rect& rect, double radius);
void setColor(cairo_t* cr, const RGBA& color);

// A soft shadow of a filled shape: the shape's alpha in black at `alpha`, blurred with `sigma` and moved
// down by `drop`, laid over `target`. `shape` draws the shape (fills or strokes) in the context's source.
// `bounds` holds the shape; only the pixels near it are touched.
void dropShadow(Bitmap& target, double alpha, double sigma, double drop, const Rect& bounds,
                const std::function<void(cairo_t*)>& shape);

// Draws `layer` over `target` at (x, y).
void layOver(Bitmap& target, const Bitmap& layer, double x, double y, double opacity = 1);

}  // namespace clipmoor::drawing
