#pragma once
// A painter for storyboard tests and benchmarks: the finished frame is the recording's frame scaled
// to the output, nothing drawn over it (a plain cut), so what a sheet shows can be read back from the
// recording's own pictures.

#include "RenderCore/Compositor.h"
#include "RenderCore/Pixels.h"

namespace clipmoor::testing {

class PlainCutPainter final : public FramePainter {
  public:
    PlainCutPainter(int width, int height) : width_(width), height_(height) {}

    void render(const ImageView& source, double, Bitmap& out) const override {
        if (out.width() != width_ || out.height() != height_)
            out = Bitmap(width_, height_);
        pixels::resample(source,
                         Rect{0, 0, static_cast<double>(source.width), static_cast<double>(source.height)},
                         pixels::MutableImageView::of(out),
                         Rect{0, 0, static_cast<double>(width_), static_cast<double>(height_)});
    }

  private:
    int width_;
    int height_;
};

}  // namespace clipmoor::testing
