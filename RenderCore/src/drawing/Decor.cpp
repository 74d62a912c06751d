/*
 * Paints the surroundings of a recording: a gradient, flat or blurred background, then the shadow
 * and device body under the content, then the details over it. The renderer paints the lower frame
 * parts on a transparent picture and lays that over the background, so they must not rely on what
 * the canvas already shows. Lengths are fractions of the canvas, bezel or content size, which
 * keeps proportions steady across output sizes.
 */
#include "drawing/Decor.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include "drawing/Cairo.h"

namespace clipmoor::drawing {
namespace {

struct DeviceColors {
    RGBA buttons;
    RGBA body;
    RGBA ring;
};

// Styles other than deviceLight get the dark set; paintFrameBelow asks only for the two device
// styles.
DeviceColors deviceColors(FrameStyle style) {
    if (style == FrameStyle::deviceLight)
        return {{0.72, 0.73, 0.75, 1}, {0.86, 0.87, 0.89, 1}, {1.0, 1.0, 1.0, 0.9}};
    return {{0.16, 0.16, 0.18, 1}, {0.07, 0.07, 0.08, 1}, {0.32, 0.32, 0.35, 1.0}};
}

struct SideButton {
    double offset;  // from the body's top, fraction of its height
    double length;  // fraction of its height
    bool left;
};
// On a body 1000 pixels high the second button starts 250 below the top and is 90 long, ending 20
// above the third.
constexpr std::array<SideButton, 4> sideButtons{
    {{0.17, 0.05, true}, {0.25, 0.09, true}, {0.36, 0.09, true}, {0.27, 0.13, false}}};

// A negative amount shrinks the rectangle, which is how the ring is set inside the body.
Rect grown(const Rect& r, double by) {
    return Rect(r.x - by, r.y - by, r.width + 2 * by, r.height + 2 * by);
}

double minSide(const Bitmap& canvas) {
    return std::min(canvas.width(), canvas.height());
}

// The soft shadow a framed shape casts on the background.
void shapeShadow(Bitmap& canvas, const Rect& shape, double radius, double alpha) {
    // On a 1920 by 1080 canvas this is 1080, giving a sigma of 23.76 and a drop of 12.96 pixels.
    const double m = minSide(canvas);
    dropShadow(canvas, alpha, 0.022 * m, 0.012 * m, shape, [&](cairo_t* cr) {
        roundedRect(cr, shape, radius);
        cairo_fill(cr);
    });
}

void fillShape(cairo_t* cr, const Rect& shape, double radius, const RGBA& color) {
    roundedRect(cr, shape, radius);
    setColor(cr, color);
    cairo_fill(cr);
}

// The stroke is centred on the outline, so half its width falls on either side of the shape's
// edge.
void strokeShape(cairo_t* cr, const Rect& shape, double radius, double width, const RGBA& color) {
    roundedRect(cr, shape, radius);
    setColor(cr, color);
    cairo_set_line_width(cr, width);
    cairo_stroke(cr);
}

void setGradientStop(cairo_pattern_t* pattern, double offset, const RGBA& c) {
    cairo_pattern_add_color_stop_rgba(pattern, offset, c.red, c.green, c.blue, c.alpha);
}

// Takes over the caller's reference to the pattern and releases it, so the caller must not use or
// destroy it afterwards.
void paintGradient(Bitmap& canvas, cairo_pattern_t* pattern) {
    cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
    Painter painter(canvas);
    cairo_set_source(painter.cr(), pattern);
    // Replaces the canvas pixels instead of blending, so translucent stops do not let earlier
    // contents show through.
    cairo_set_operator(painter.cr(), CAIRO_OPERATOR_SOURCE);
    cairo_paint(painter.cr());
    // The context holds its own reference, so the pattern lasts until the painter ends.
    cairo_pattern_destroy(pattern);
}

void paintBlurred(Bitmap& canvas, const ImageView& source) {
    const double W = canvas.width();
    const double H = canvas.height();
    const auto view = pixels::MutableImageView::of(canvas);
    // An empty source has no size to divide by below, so the canvas becomes opaque black.
    if (source.empty()) {
        pixels::fill(view, view.bounds(), pixels::Pixel{0, 0, 0, 255});
        return;
    }
    // Enlarged to cover the canvas with a tenth to spare, centred, then blurred as an image clamped at
    // its own edge: near the canvas's edges the blur reads the part that overhangs it, so the picture is
    // drawn with as much of that overhang as the blur reaches.
    const double f = std::max(W / source.width, H / source.height) * 1.1;
    const double width = source.width * f;
    const double height = source.height * f;
    const double sigma = std::min(W, H) * 0.04;
    const double reach = std::ceil(3 * sigma);
    // The margin is the overhang in whole pixels, capped at the blur's reach. A 500 by 1000 source
    // on a 1000 by 1000 canvas is enlarged 2.2 times to 1100 by 2200; sigma is 40 and reach 120,
    // so mx is 50 and my is 120.
    const int mx = static_cast<int>(std::clamp(std::floor((width - W) * 0.5), 0.0, reach));
    const int my = static_cast<int>(std::clamp(std::floor((height - H) * 0.5), 0.0, reach));
    Bitmap work(canvas.width() + 2 * mx, canvas.height() + 2 * my);
    const auto workView = pixels::MutableImageView::of(work);
    pixels::resample(source, Rect(0, 0, source.width, source.height), workView,
                     Rect((W - width) * 0.5 + mx, (H - height) * 0.5 + my, width, height));
    pixels::gaussianBlur(workView, sigma, pixels::Edge::extend);
    // Cuts the canvas-sized middle out of the work picture, skipping the margins at four bytes a
    // pixel.
    for (int y = 0; y < canvas.height(); ++y)
        std::memcpy(canvas.row(y), work.row(y + my) + 4 * mx, static_cast<std::size_t>(canvas.width()) * 4);
    pixels::colorControls(view, pixels::ColorControls{-0.18, 1.15, 0.9});
}

}  // namespace

// The renderer paints a fixed background once, with an empty source, and reuses it. A kind that
// reads the source frame must therefore return false here.
bool isFixed(const Background::Kind& kind) {
    return !std::holds_alternative<Background::Blurred>(kind);
}

void paintBackground(Bitmap& canvas, const Background::Kind& kind, const ImageView& source) {
    const double W = canvas.width();
    const double H = canvas.height();
    if (const auto* linear = std::get_if<Background::Linear>(&kind)) {
        // A slightly diagonal run from the top edge to the bottom edge.
        cairo_pattern_t* pattern = cairo_pattern_create_linear(0.3 * W, 0, 0.7 * W, H);
        setGradientStop(pattern, 0, linear->top);
        setGradientStop(pattern, 1, linear->bottom);
        paintGradient(canvas, pattern);
    } else if (const auto* radial = std::get_if<Background::Radial>(&kind)) {
        // At 1920 by 1080 the radius is 1440 around (960, 486). The farthest corner is about 1129
        // away, so the outer colour is approached but not fully reached.
        const double radius = static_cast<float>(std::max(W, H) * 0.75);
        cairo_pattern_t* pattern =
            cairo_pattern_create_radial(W * 0.5, 0.45 * H, 0, W * 0.5, 0.45 * H, radius);
        setGradientStop(pattern, 0, radial->inner);
        setGradientStop(pattern, 1, radial->outer);
        paintGradient(canvas, pattern);
    } else if (const auto* solid = std::get_if<Background::Solid>(&kind)) {
        const auto view = pixels::MutableImageView::of(canvas);
        const RGBA& c = solid->color;
        pixels::fill(view, view.bounds(), pixels::pixelFromRGBA(c.red, c.green, c.blue, c.alpha));
    } else {
        // The last branch takes whatever the earlier tests did not match, which is the blurred
        // kind.
        paintBlurred(canvas, source);
    }
}

void paintFrameBelow(Bitmap& canvas, FrameStyle style, const RenderLayout& layout) {
    const Rect& C = layout.content;
    const double radius = layout.cornerRadius;
    switch (style) {
        case FrameStyle::none:
            shapeShadow(canvas, C, radius, 0.4);
            return;
        case FrameStyle::window:
            shapeShadow(canvas, C, radius, 0.45);
            return;
        case FrameStyle::device:
        case FrameStyle::deviceLight:
            break;
    }
    const DeviceColors colors = deviceColors(style);
    const double bezel = layout.bezel;
    // The body is the content grown by the bezel, and its radius grows by the same amount so both
    // corners share a centre: content radius 40 with bezel 20 gives 60.
    const Rect B = grown(C, bezel);
    const double R = radius + bezel;
    // The shadow is finished before the painter below opens, because dropShadow draws on the
    // canvas through a painter of its own.
    shapeShadow(canvas, B, R, 0.5);

    Painter painter(canvas);
    cairo_t* cr = painter.cr();
    // Each button sticks out of the body by 70 % of its width; the rest hides under the body.
    const double bw = 0.35 * bezel;
    for (const SideButton& button : sideButtons) {
        // With bezel 20 a button is 7 wide: 4.9 pixels stick out and 2.1 lie under the body,
        // mirrored on the right side.
        const double x = button.left ? B.x - 0.7 * bw : B.maxX() - 0.3 * bw;
        const Rect shape(x, B.y + button.offset * B.height, bw, button.length * B.height);
        fillShape(cr, shape, 0.5 * bw, colors.buttons);
    }
    fillShape(cr, B, R, colors.body);
    const double inset = 0.06 * bezel;
    strokeShape(cr, grown(B, -inset), R - inset, std::max(1.0, 0.08 * bezel), colors.ring);
    // The backing reaches one pixel past the content, so the content's smoothed edge blends into
    // black and not into the body colour.
    fillShape(cr, grown(C, 1), radius + 1, RGBA{0, 0, 0, 1});
}

// Style none draws nothing here, and the content must already be on the canvas or it would cover
// these details.
void paintFrameAbove(Bitmap& canvas, FrameStyle style, const RenderLayout& layout) {
    const Rect& C = layout.content;
    if (style == FrameStyle::window) {
        Painter painter(canvas);
        // Growing by half the line width puts the one-pixel border just outside the content.
        strokeShape(painter.cr(), grown(C, 0.5), layout.cornerRadius + 0.5, 1, RGBA{0, 0, 0, 0.28});
    } else if (isDeviceFrame(style)) {
        Painter painter(canvas);
        // Both island sizes follow the content's width: at 1000 wide it is 300 by 88, starting 350
        // in and 28 down, with fully round ends.
        const double h = 0.088 * C.width;
        const Rect island(C.x + (C.width - 0.3 * C.width) / 2, C.y + 0.028 * C.width, 0.3 * C.width, h);
        fillShape(painter.cr(), island, 0.5 * h, RGBA{0, 0, 0, 1});
    }
}

}  // namespace clipmoor::drawing
