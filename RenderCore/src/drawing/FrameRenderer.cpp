#include "RenderCore/FrameRenderer.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <stdexcept>

#include "RenderCore/PangoTextSetter.h"
#include "RenderCore/Pixels.h"
#include "RenderCore/Redactor.h"
#include "RenderCore/SpriteCache.h"
#include "drawing/Cairo.h"
#include "drawing/Decor.h"
#include "drawing/Layers.h"
#include "drawing/Sprites.h"

namespace clipmoor {
namespace {

const TextSetter& installedFonts() {
    static const PangoTextSetter setter;
    return setter;
}

bool decorated(const RenderPlan& plan) {
    return plan.frame.has_value() && plan.background.has_value();
}

void copyPixels(const Bitmap& from, Bitmap& to) {
    std::memcpy(to.data(), from.data(),
                static_cast<std::size_t>(from.stride()) * static_cast<std::size_t>(from.height()));
}

// This thread's working pictures, kept between frames: fresh pages of a large allocation cost more than
// reusing warm ones.
enum class Scratch { source, content, zoom, count };

// The picture of that use, of the size; cleared to transparent when `clear` is set.
Bitmap& scratch(Scratch use, int width, int height, bool clear) {
    thread_local std::array<Bitmap, static_cast<std::size_t>(Scratch::count)> bitmaps;
    Bitmap& bitmap = bitmaps[static_cast<std::size_t>(use)];
    if (bitmap.width() != width || bitmap.height() != height)
        bitmap = Bitmap(width, height);
    else if (clear)
        std::memset(bitmap.data(), 0,
                    static_cast<std::size_t>(bitmap.stride()) * static_cast<std::size_t>(height));
    return bitmap;
}

// Only the part the camera window shows fills the canvas; everything drawn so far zooms together.
void zoom(Bitmap& frame, const CameraState& camera) {
    const double s = camera.scale;
    if (!(s > 1.0005))
        return;
    const double W = frame.width();
    const double H = frame.height();
    const double m = 1 / s;
    // Every pixel of the zoomed picture is written.
    Bitmap& zoomed = scratch(Scratch::zoom, frame.width(), frame.height(), false);
    pixels::resample(frame.view(), Rect(W * (camera.cx - 0.5 * m), H * (camera.cy - 0.5 * m), W * m, H * m),
                     pixels::MutableImageView::of(zoomed), Rect(0, 0, W, H));
    std::swap(frame, zoomed);
}

// Content shown at 1.3 times its recorded pixels or less is left alone; the amount is capped at 0.4.
void sharpen(Bitmap& frame, double magnification) {
    double a = (magnification - 1.3) * 0.5;
    if (a <= 0)
        return;
    a = std::min(a, 0.4);
    if (a <= 0.01)
        return;
    pixels::sharpenLuminance(pixels::MutableImageView::of(frame), a, 1.2);
}

// The frame under a title or end card: softened and darkened in step with the card's opacity.
void dim(Bitmap& frame, double k) {
    const auto view = pixels::MutableImageView::of(frame);
    pixels::gaussianBlur(view, std::min(frame.width(), frame.height()) * 0.018 * k, pixels::Edge::extend);
    pixels::colorControls(view, pixels::ColorControls{-0.32 * k, 1 - 0.25 * k, 1});
}

}  // namespace

FrameRenderer::FrameRenderer(const RenderPlan& plan) : FrameRenderer(plan, installedFonts()) {}

FrameRenderer::FrameRenderer(const RenderPlan& plan, const TextSetter& text)
    : FrameRenderer(plan, drawing::paintSprites(plan.artwork, text)) {}

FrameRenderer::FrameRenderer(const RenderPlan& plan, SpriteCache& sprites)
    : FrameRenderer(plan, sprites.paint(plan.artwork, installedFonts())) {}

FrameRenderer::FrameRenderer(const RenderPlan& plan, SpriteBitmaps sprites)
    : plan_(plan), sprites_(std::move(sprites)) {
    if (!decorated(plan_))
        return;
    const int W = plan_.output.width;
    const int H = plan_.output.height;
    below_ = Bitmap(W, H);
    drawing::paintFrameBelow(below_, *plan_.frame, plan_.layout);
    if (drawing::isFixed(plan_.background->kind)) {
        backdrop_ = Bitmap(W, H);
        drawing::paintBackground(backdrop_, plan_.background->kind, ImageView{});
        drawing::layOver(backdrop_, below_, 0, 0);
        below_ = Bitmap();
    }
}

void FrameRenderer::render(const ImageView& source, double tMs, Bitmap& out) const {
    const int W = plan_.output.width;
    const int H = plan_.output.height;
    if (out.width() != W || out.height() != H)
        out = Bitmap(W, H);

    // Private regions are hidden on a copy; with none active the recording is read as it is.
    ImageView picture = source;
    if (!source.empty() && !plan_.activeRedactions(tMs).empty()) {
        Bitmap& redacted = scratch(Scratch::source, source.width, source.height, false);
        for (int y = 0; y < source.height; ++y)
            std::memcpy(redacted.row(y), source.row(y), static_cast<std::size_t>(source.width) * 4);
        Redactor::applyFrame(plan_, pixels::MutableImageView::of(redacted), tMs);
        picture = redacted.view();
    }

    const bool framed = decorated(plan_);
    if (framed && !backdrop_.empty()) {
        copyPixels(backdrop_, out);
    } else if (framed) {
        drawing::paintBackground(out, plan_.background->kind, picture);
        drawing::layOver(out, below_, 0, 0);
    } else {
        const auto view = pixels::MutableImageView::of(out);
        pixels::fill(view, view.bounds(), pixels::Pixel{0, 0, 0, 255});
    }

    // The content: the recording scaled into the layout, anchored at the content's bottom-left corner,
    // with touch marks and the pointer, all cut to the content's (rounded) rectangle.
    const Rect& C = plan_.layout.content;
    const pixels::PixelRect area = pixels::intersection(pixels::enclosing(C), pixels::PixelRect{0, 0, W, H});
    if (!area.empty()) {
        Bitmap& content = scratch(Scratch::content, area.width, area.height, true);
        if (!picture.empty()) {
            const double scale = plan_.layout.contentScale;
            const double width = picture.width * scale;
            const double height = picture.height * scale;
            pixels::resample(picture, Rect(0, 0, picture.width, picture.height),
                             pixels::MutableImageView::of(content),
                             Rect(C.x - area.x, C.maxY() - height - area.y, width, height));
        }
        {
            drawing::Painter painter(content);
            cairo_translate(painter.cr(), -area.x, -area.y);
            drawing::paintTouches(painter.cr(), plan_, tMs);
            drawing::paintPointer(painter.cr(), plan_, sprites_.cursor, tMs);
        }
        drawing::Painter painter(out);
        cairo_t* cr = painter.cr();
        const double radius = framed && plan_.layout.cornerRadius > 0.5 ? plan_.layout.cornerRadius : 0;
        drawing::roundedRect(cr, C, radius);
        cairo_clip(cr);
        const drawing::Surface surface = drawing::sourceSurface(content.view());
        cairo_set_source_surface(cr, surface.get(), area.x, area.y);
        cairo_paint(cr);
    }
    if (framed)
        drawing::paintFrameAbove(out, *plan_.frame, plan_.layout);

    const CameraState camera = plan_.camera.state(tMs);
    zoom(out, camera);
    sharpen(out, plan_.layout.contentScale * camera.scale);
    const auto card = plan_.card(tMs);
    if (card && card->opacity > 0)
        dim(out, std::min(1.0, card->opacity));
    drawing::paintOverlay(out, plan_, sprites_, card, tMs);
}

}  // namespace clipmoor
