#pragma once
// The drawing surface of every still: 8 bits per channel, sRGB, no alpha (each pixel's fourth byte
// is unused), drawn with cairo at high interpolation quality with antialiasing. The still composer's
// layouts, the image writer's flattening and the storyboard sheet all draw into one of these.
// All 8-bit colour values in this system are sRGB, so no conversion happens on the way in or out.

#include <memory>

#include "MediaIO/Bitmap.h"

typedef struct _cairo cairo_t;

namespace clipmoor::StillComposer {

class Canvas {
  public:
    Canvas(Canvas&&) noexcept;
    Canvas& operator=(Canvas&&) noexcept;
    ~Canvas();

    int width() const;
    int height() const;
    // The cairo context, origin at the top-left corner, one unit per pixel.
    cairo_t* context();

    // Fills the whole canvas with an opaque colour (each channel 0 to 1).
    void fill(double red, double green, double blue);
    // Draws a premultiplied BGRA picture scaled into the rectangle, blended over what is there.
    void draw(const ImageView& picture, double x, double y, double width, double height);

    // The pixels as opaque BGRA. Throws ToolError "internal" "Still rendering failed." when drawing
    // left the surface in an error state.
    Bitmap image() const;

  private:
    struct State;
    explicit Canvas(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
    friend Canvas bitmap(int width, int height);
};

// A canvas of width × height pixels. Throws ToolError "internal" "Could not create a <w>x<h> bitmap."
// when the size is not positive or the surface cannot be made.
Canvas bitmap(int width, int height);

}  // namespace clipmoor::StillComposer
