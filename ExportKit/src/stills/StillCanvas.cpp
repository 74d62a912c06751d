/*
 * Provides the drawing surface for stills on top of cairo. bitmap() creates a canvas, fill and
 * draw paint on it, and image() copies the result out as an opaque Bitmap. Canvas::State owns the
 * surface and context. Drawing calls do not check for errors themselves; image() does so at the
 * end.
 */
#include <cairo.h>

#include <cstring>
#include <string>

#include "DemoCore/errors/ToolError.h"
#include "ExportKit/stills/StillComposer.h"

namespace clipmoor::StillComposer {

struct Canvas::State {
    cairo_surface_t* surface = nullptr;
    cairo_t* cairo = nullptr;
    int width = 0;
    int height = 0;

    // Also runs for a half-built state when bitmap() throws, so either pointer may still be null.
    ~State() {
        if (cairo)
            cairo_destroy(cairo);
        if (surface)
            cairo_surface_destroy(surface);
    }
};

Canvas::Canvas(std::unique_ptr<State> state) : state_(std::move(state)) {}
// A moved-from canvas has a null state_, so only assigning to it or destroying it is allowed
// afterwards.
Canvas::Canvas(Canvas&&) noexcept = default;
Canvas& Canvas::operator=(Canvas&&) noexcept = default;
Canvas::~Canvas() = default;

int Canvas::width() const {
    return state_->width;
}
int Canvas::height() const {
    return state_->height;
}
// The pointer stays owned by the canvas. A transform or clip left on it also affects later fill
// and draw calls.
cairo_t* Canvas::context() {
    return state_->cairo;
}

void Canvas::fill(double red, double green, double blue) {
    cairo_save(state_->cairo);
    // SOURCE replaces the pixels instead of blending with them; the save and restore pair keeps
    // this operator from leaking into later drawing.
    cairo_set_operator(state_->cairo, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_rgb(state_->cairo, red, green, blue);
    cairo_paint(state_->cairo);
    cairo_restore(state_->cairo);
}

void Canvas::draw(const ImageView& picture, double x, double y, double width, double height) {
    if (picture.empty() || width <= 0 || height <= 0)
        return;
    // Bitmap's layout is cairo's ARGB32, so the picture is wrapped, not copied. cairo wants its own
    // stride; a view with another one is copied into a bitmap first.
    Bitmap copy;
    ImageView source = picture;
    if (source.stride != cairo_format_stride_for_width(CAIRO_FORMAT_ARGB32, source.width)) {
        copy = Bitmap::copy(picture);
        source = copy.view();
    }
    cairo_surface_t* image =
        cairo_image_surface_create_for_data(const_cast<unsigned char*>(source.data), CAIRO_FORMAT_ARGB32,
                                            source.width, source.height, static_cast<int>(source.stride));
    cairo_t* cr = state_->cairo;
    cairo_save(cr);
    // The clip is set before the transform, in the caller's coordinates. It is needed because the
    // padded pattern below has no outer edge and would otherwise paint beyond the rectangle.
    cairo_rectangle(cr, x, y, width, height);
    cairo_clip(cr);
    cairo_translate(cr, x, y);
    // Stretches each axis on its own: a picture 400 wide drawn at width 100 is scaled by 0.25.
    cairo_scale(cr, width / source.width, height / source.height);
    cairo_set_source_surface(cr, image, 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_BEST);
    // Repeats the border pixels so that the filter does not mix transparency into the picture's
    // edges.
    cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
    cairo_paint(cr);
    cairo_restore(cr);
    // The pixels belong to the picture or to copy, both of which outlive this surface.
    cairo_surface_destroy(image);
}

Bitmap Canvas::image() const {
    // cairo requires a flush before its pixels are read directly.
    cairo_surface_flush(state_->surface);
    // Errors stick to a cairo context, so this one check also catches failures in earlier drawing
    // calls.
    if (cairo_status(state_->cairo) != CAIRO_STATUS_SUCCESS ||
        cairo_surface_status(state_->surface) != CAIRO_STATUS_SUCCESS)
        throw ToolError(std::string(codes::internal), "Still rendering failed.");
    const unsigned char* data = cairo_image_surface_get_data(state_->surface);
    const int stride = cairo_image_surface_get_stride(state_->surface);
    Bitmap out(state_->width, state_->height);
    for (int y = 0; y < state_->height; ++y) {
        std::uint8_t* target = out.row(y);
        // Copied row by row because cairo's stride may differ from the Bitmap's.
        std::memcpy(target, data + static_cast<std::ptrdiff_t>(stride) * y,
                    static_cast<std::size_t>(4 * state_->width));
        for (int x = 0; x < state_->width; ++x)
            target[4 * x + 3] = 255;  // the unused byte of an RGB24 surface
    }
    return out;
}

Canvas bitmap(int width, int height) {
    const auto failed = [&] {
        return ToolError(std::string(codes::internal), "Could not create a " + std::to_string(width) + "x" +
                                                           std::to_string(height) + " bitmap.");
    };
    if (width <= 0 || height <= 0)
        throw failed();
    auto state = std::make_unique<Canvas::State>();
    state->width = width;
    state->height = height;
    state->surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
    // cairo reports failure through the status of the returned object, not through a null pointer.
    if (cairo_surface_status(state->surface) != CAIRO_STATUS_SUCCESS)
        throw failed();
    state->cairo = cairo_create(state->surface);
    if (cairo_status(state->cairo) != CAIRO_STATUS_SUCCESS)
        throw failed();
    cairo_set_antialias(state->cairo, CAIRO_ANTIALIAS_GOOD);
    return Canvas(std::move(state));
}

}  // namespace clipmoor::StillComposer
