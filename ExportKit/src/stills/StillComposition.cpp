/*
 * Lays out and paints one still: a captured frame on a background, optionally with a headline and
 * a drawn device around it, or just an app icon. compose picks the icon or frame path, and draw
 * asks arrangement for the geometry before any painting starts. The geometry functions work on
 * plain rectangles and touch no canvas, while the painting functions share the canvas's one cairo
 * context and bracket their clips and sources with save and restore. Paint order is part of the
 * result: background, headline, shadow, device body, picture, then outlines and camera pill.
 */
#include "ExportKit/stills/StillComposition.h"

#include <cairo.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <exception>

#include "DemoCore/errors/ToolError.h"
#include "DemoCore/json/JSONCoding.h"
#include "ExportKit/stills/StillText.h"
#include "RenderCore/Pixels.h"

namespace clipmoor {

// The specialisation sits in clipmoor because it must be declared in a namespace enclosing the
// json template, and it stands above rawValue and styleFromRawValue because it has to be declared
// before the first use that would instantiate it.
template <>
struct json::EnumStrings<StillComposer::Style> {
    static constexpr std::array<std::pair<StillComposer::Style, std::string_view>, 2> values{{
        {StillComposer::Style::raw, "raw"},
        {StillComposer::Style::marketing, "marketing"},
    }};
};

template <>
struct json::EnumStrings<StillComposer::Device> {
    static constexpr std::array<std::pair<StillComposer::Device, std::string_view>, 3> values{{
        {StillComposer::Device::phone, "phone"},
        {StillComposer::Device::tablet, "tablet"},
        {StillComposer::Device::window, "window"},
    }};
};

}  // namespace clipmoor

namespace clipmoor::StillComposer {
namespace {

struct DeviceLook {
    // A share of the screen's width, used for all four sides, so the border is equally thick along
    // the long and the short edges.
    double bezel;
    double cornerShare;  // of the screen's width
    RGBA body;
    bool rim;
    bool cameraPill;
    bool hairline;
};

DeviceLook look(Device device) {
    switch (device) {
        case Device::phone:
            return {0.035, 0.12, {0.07, 0.07, 0.08, 1}, true, true, false};
        case Device::tablet:
            return {0.04, 0.035, {0.07, 0.07, 0.08, 1}, true, false, false};
        case Device::window:
            return {0, 0.012, {0, 0, 0, 1}, false, false, true};
    }
    // Reached only by a value outside the three enumerators; the phone case above returns
    // directly, so this call cannot recurse further.
    return look(Device::phone);
}

Rect inset(const Rect& r, double dx, double dy) {
    // Negative amounts grow the rectangle, which drawDevice uses to put the hairline just outside
    // the screen.
    return Rect{r.x + dx, r.y + dy, r.width - 2 * dx, r.height - 2 * dy};
}

void roundedRect(cairo_t* cr, const Rect& r, double radius) {
    // A radius beyond half the shorter side would make the corner arcs overlap; at exactly half
    // the shape becomes a pill, as the camera cutout does.
    radius = std::clamp(radius, 0.0, std::min(r.width, r.height) / 2);
    // Without a fresh sub-path cairo would join the first arc to whatever point the context was
    // last at. The arcs then run clockwise from the top right, and cairo adds the straight sides
    // between them.
    cairo_new_sub_path(cr);
    cairo_arc(cr, r.x + r.width - radius, r.y + radius, radius, -M_PI / 2, 0);
    cairo_arc(cr, r.x + r.width - radius, r.y + r.height - radius, radius, 0, M_PI / 2);
    cairo_arc(cr, r.x + radius, r.y + r.height - radius, radius, M_PI / 2, M_PI);
    cairo_arc(cr, r.x + radius, r.y + radius, radius, M_PI, 3 * M_PI / 2);
    cairo_close_path(cr);
}

void setColor(cairo_t* cr, const RGBA& c) {
    cairo_set_source_rgba(cr, c.red, c.green, c.blue, c.alpha);
}

// The body's soft shadow: its shape in black at 0.45, blurred and moved down. A blur of b reads as a
// Gaussian of sigma b / 2.
void drawShadow(Canvas& canvas, const Rect& body, double radius, double blur) {
    const double sigma = blur / 2;
    // Three sigmas hold practically all of a Gaussian, so the blur fades out before the mask ends.
    // With a blur of 35, sigma is 17.5 and the margin is 53 + 2 = 55 pixels on each side.
    const int margin = static_cast<int>(std::ceil(3 * sigma)) + 2;
    const pixels::PixelRect box = pixels::enclosing(body);
    Bitmap mask(box.width + 2 * margin, box.height + 2 * margin);
    cairo_surface_t* surface = cairo_image_surface_create_for_data(
        mask.data(), CAIRO_FORMAT_ARGB32, mask.width(), mask.height(), static_cast<int>(mask.stride()));
    cairo_t* cr = cairo_create(surface);
    // Subtracting the box's whole-pixel origin keeps the body's fractional offset inside the mask,
    // so the shadow lines up with a body that starts between pixels.
    roundedRect(cr, Rect{body.x - box.x + margin, body.y - box.y + margin, body.width, body.height}, radius);
    cairo_set_source_rgba(cr, 0, 0, 0, 0.45);
    cairo_fill(cr);
    cairo_destroy(cr);
    // The surface draws straight into the mask's memory, so pending drawing has to be flushed
    // before the blur reads those pixels, and the mask has to outlive the surface.
    cairo_surface_flush(surface);
    cairo_surface_destroy(surface);
    pixels::gaussianBlur(pixels::MutableImageView::of(mask), sigma, pixels::Edge::transparent);
    // Whole pixels: laid at its own size and position, cairo copies without filtering.
    const double drop = std::round(0.35 * blur);
    canvas.draw(mask.view(), box.x - margin, box.y - margin + drop, mask.width(), mask.height());
}

// Draws the picture scaled onto `target` (canvas pixels, clipped to the canvas). The picture is
// resampled by the render core's kernel and laid over the canvas at its own size, which cairo does
// without filtering: several times faster than letting cairo's best filter scale a large frame.
void drawPicture(Canvas& canvas, const ImageView& picture, const Rect& target) {
    // Written as a negated comparison so that a NaN size is turned away along with zero and
    // negative ones.
    if (picture.empty() || !(target.width > 0) || !(target.height > 0))
        return;
    // Only the visible part gets a bitmap. A target from -50.5 to 149.5 on a canvas 100 pixels
    // wide needs columns 0 to 100, not the full 200.
    const pixels::PixelRect area = pixels::intersection(
        pixels::enclosing(target), pixels::PixelRect{0, 0, canvas.width(), canvas.height()});
    if (area.empty())
        return;
    Bitmap part(area.width, area.height);
    // The target is given relative to the part's corner and may start at a negative position or
    // reach past its far edge. That keeps the scale and the sub-pixel position of the whole
    // picture although only a piece is produced.
    pixels::resample(picture,
                     Rect{0, 0, static_cast<double>(picture.width), static_cast<double>(picture.height)},
                     pixels::MutableImageView::of(part),
                     Rect{target.x - area.x, target.y - area.y, target.width, target.height});
    canvas.draw(part.view(), area.x, area.y, area.width, area.height);
}

void paintBlurred(Canvas& canvas, const ImageView& frame, const Rect& r) {
    if (frame.empty() || !(r.width > 0) || !(r.height > 0))
        return;
    // The larger ratio makes the frame cover the rectangle on both axes, and the extra tenth
    // enlarges it a little beyond that, so its outer edges fall outside the window.
    const double k = 1.1 * std::max(r.width / frame.width, r.height / frame.height);
    const double sigma = 0.04 * std::min(r.width, r.height);
    // A blur this wide leaves nothing finer than a few pixels, so it is worked out at a reduced
    // scale q (the blur about 6 pixels there) and enlarged smoothly onto the canvas.
    const double q = std::max(1.0, sigma / 6);
    const double scale = k / q;  // frame pixels to work pixels
    // The window is blurred with a margin of the enlarged frame around it, its edge repeated beyond
    // the frame's own edge, so the blur does not darken the borders.
    const int margin = static_cast<int>(std::ceil(3 * sigma / q));
    // Rounding up means w × q and h × q can slightly exceed the rectangle; the final draw uses
    // those products as its size, so the picture is not squeezed to fit.
    const int w = std::max(1, static_cast<int>(std::ceil(r.width / q)));
    const int h = std::max(1, static_cast<int>(std::ceil(r.height / q)));
    // The window's left edge within the centred, enlarged frame, in work pixels, moved out by the
    // margin. It goes negative when the margin reaches beyond the frame; dividing by scale below
    // turns it into frame pixels.
    const double offsetX = (frame.width * k - r.width) / 2 / q - margin;
    const double offsetY = (frame.height * k - r.height) / 2 / q - margin;
    Bitmap work(w + 2 * margin, h + 2 * margin);
    const pixels::MutableImageView view = pixels::MutableImageView::of(work);
    pixels::resample(frame,
                     Rect{offsetX / scale, offsetY / scale, work.width() / scale, work.height() / scale},
                     view, Rect{0, 0, static_cast<double>(work.width()), static_cast<double>(work.height())});
    pixels::gaussianBlur(view, sigma / q, pixels::Edge::extend);
    pixels::colorControls(view, pixels::ColorControls{-0.18, 1.15, 1});
    // The margin is cut off only after the blur has drawn on it; cropping earlier would leave the
    // border pixels without their real neighbours.
    drawPicture(canvas, pixels::sub(work.view(), pixels::PixelRect{margin, margin, w, h}),
                Rect{r.x, r.y, w * q, h * q});
}

}  // namespace

std::string_view rawValue(Style style) {
    return json::toString(style);
}

std::optional<Style> styleFromRawValue(std::string_view text) {
    return json::enumFromString<Style>(text);
}

std::string_view rawValue(Device device) {
    return json::toString(device);
}

std::optional<Device> deviceFromRawValue(std::string_view text) {
    return json::enumFromString<Device>(text);
}

Device device(const FlowTarget& target) {
    // The target's kind is decided first, so a device name on a macOS target has no effect.
    if (target.kind == TargetKind::macos)
        return Device::window;
    if (target.device) {
        std::string name = *target.device;
        // Taking unsigned char matters: std::tolower is undefined for negative values, which bytes
        // outside ASCII become where char is signed.
        std::transform(name.begin(), name.end(), name.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        // A substring match, so "iPad Pro" gives a tablet, while other names, and a target with no
        // device, end up as a phone.
        if (name.find("ipad") != std::string::npos)
            return Device::tablet;
    }
    return Device::phone;
}

RGBA headlineColor(const Background& background) {
    return background.isLight() ? RGBA{0.07, 0.07, 0.09, 1} : RGBA{1, 1, 1, 1};
}

Arrangement arrangement(Size frame, ScreenshotPreset::Layout layout, const Options& options, int width,
                        int height) {
    const double W = width;
    const double H = height;
    const Rect canvas{0, 0, W, H};
    // An empty headline counts as none, so it reserves no space.
    const bool hasHeadline = options.headline && !options.headline->empty();
    Arrangement out;
    double f = 0.2;
    if (layout == ScreenshotPreset::Layout::screen && options.style == Style::raw) {
        if (options.device != Device::window) {
            out.kind = Arrangement::Kind::fill;
            out.device = canvas;
            return out;
        }
        out.kind = Arrangement::Kind::window;
        // Based on the shorter side, so the border is equally wide all round: 1920 × 1080 gives
        // 75.6 pixels.
        const double margin = 0.07 * std::min(W, H);
        out.device = inset(canvas, margin, margin);
        return out;
    }
    if (layout == ScreenshotPreset::Layout::card) {
        // Side by side needs a portrait frame and a clearly wide canvas. At 1920 × 1080 the limit
        // is 1242, so it applies; a square canvas falls through to the band layout.
        if (frame.width < frame.height && W > 1.15 * H) {
            out.kind = Arrangement::Kind::beside;
            const double p = 0.08 * H;
            if (hasHeadline) {
                // Text covers 7% to 49% of the width and the device area 52% to 96%, so they
                // cannot meet: on 1920 pixels the text ends at 940.8 and the device area starts at
                // 998.4.
                out.text = Rect{0.07 * W, p, 0.42 * W, H - 2 * p};
                out.centered = false;
                out.widthFactor = 0.12;
                out.device = Rect{0.52 * W, 0.7 * p, 0.44 * W, H - 1.4 * p};
            } else {
                out.device = inset(canvas, p, 0.7 * p);
            }
            return out;
        }
        f = W > H ? 0.22 : 0.2;
    }
    // The band layout, in top-down terms: the text area runs from 0.35 m below the top edge to the
    // band's lower edge; the device area from the band down to 0.9 m above the bottom edge.
    out.kind = Arrangement::Kind::band;
    // On 1290 × 2796 with a headline and f at 0.2, m is 77.4 and the band 559.2. The text area
    // then runs from y 27.09 to 559.2, and the device area takes the next 2167.14 pixels. Without
    // a headline the band shrinks to m.
    const double m = 0.06 * std::min(W, H);
    double band = m;
    if (hasHeadline) {
        band = f * H;
        out.text = Rect{m, 0.35 * m, W - 2 * m, band - 0.35 * m};
        out.centered = true;
        out.widthFactor = 0.09;
    }
    out.device = Rect{m, band, W - 2 * m, H - band - 0.9 * m};
    return out;
}

DeviceShape deviceShape(Size frame, Device device, const Rect& area) {
    const DeviceLook l = look(device);
    const double b = l.bezel;
    // The frame is fitted together with its bezel. A 1000 × 2000 phone frame counts as 1070 ×
    // 2070; in an area of 535 × 1200 the scale is min(0.5, 0.58) = 0.5, giving an outer size of
    // 535 × 1035, centred with 82.5 pixels above and below.
    const double outerWidth = frame.width * (1 + 2 * b);
    const double outerHeight = frame.height + 2 * b * frame.width;
    const double s = std::min(area.width / outerWidth, area.height / outerHeight);
    DeviceShape shape;
    shape.outer = Rect{area.x + (area.width - outerWidth * s) / 2,
                       area.y + (area.height - outerHeight * s) / 2, outerWidth * s, outerHeight * s};
    // Recovers the bezel from the scaled outer width: 535 × 0.035 / 1.07 = 17.5, which leaves a
    // screen of 500 × 1000 in the frame's own proportions.
    shape.bezel = shape.outer.width * b / (1 + 2 * b);
    shape.screen = inset(shape.outer, shape.bezel, shape.bezel);
    shape.screenRadius = shape.screen.width * l.cornerShare;
    // Adding the bezel makes both corners share one centre, so the border keeps its thickness
    // round the bend.
    shape.outerRadius = shape.bezel + shape.screenRadius;
    if (l.cameraPill) {
        const double sw = shape.screen.width;
        shape.cameraPill =
            Rect{shape.screen.x + (sw - 0.3 * sw) / 2, shape.screen.y + 0.028 * sw, 0.3 * sw, 0.088 * sw};
    }
    return shape;
}

std::optional<double> headlineSize(const std::string& headline, const Rect& area, double widthFactor,
                                   bool centered) {
    // The search starts at the largest size allowed and shrinks by 8% a try. An area of 1000 × 300
    // with factor 0.09 starts at min(126, 90) = 90, then tries 82.8. Sizes of 8 or less are not
    // tried, and the caller then draws no headline.
    double s = std::min(0.42 * area.height, widthFactor * area.width);
    while (s > 8) {
        const std::optional<Size> set =
            suggestedSize(headlineText(headline, RGBA{}, centered, s), area.width);
        // The last test limits the line count: lines sit 1.12 sizes apart, so three take about
        // 3.36 sizes and pass the 3.75 limit, while four take about 4.48 and fail.
        if (set && set->height <= area.height && set->height <= 3 * 1.25 * s + 1)
            return s;
        s *= 0.92;
    }
    return std::nullopt;
}

namespace {

void paintBackground(Canvas& canvas, const Background& background, const ImageView& frame, const Rect& r) {
    cairo_t* cr = canvas.context();
    cairo_pattern_t* pattern = nullptr;
    if (const auto* linear = std::get_if<Background::Linear>(&background.kind)) {
        pattern = cairo_pattern_create_linear(r.x + 0.3 * r.width, r.y, r.x + 0.7 * r.width, r.y + r.height);
        cairo_pattern_add_color_stop_rgba(pattern, 0, linear->top.red, linear->top.green, linear->top.blue,
                                          linear->top.alpha);
        cairo_pattern_add_color_stop_rgba(pattern, 1, linear->bottom.red, linear->bottom.green,
                                          linear->bottom.blue, linear->bottom.alpha);
    } else if (const auto* radial = std::get_if<Background::Radial>(&background.kind)) {
        const double cx = r.x + r.width / 2;
        const double cy = r.y + 0.55 * r.height;
        // In a square the farthest corners lie about 0.743 of a side from this centre, so a radius
        // of 0.75 places the outer colour just beyond them.
        pattern = cairo_pattern_create_radial(cx, cy, 0, cx, cy, 0.75 * std::max(r.width, r.height));
        cairo_pattern_add_color_stop_rgba(pattern, 0, radial->inner.red, radial->inner.green,
                                          radial->inner.blue, radial->inner.alpha);
        cairo_pattern_add_color_stop_rgba(pattern, 1, radial->outer.red, radial->outer.green,
                                          radial->outer.blue, radial->outer.alpha);
    } else if (const auto* solid = std::get_if<Background::Solid>(&background.kind)) {
        pattern = cairo_pattern_create_rgba(solid->color.red, solid->color.green, solid->color.blue,
                                            solid->color.alpha);
    } else {
        // Without memory for the blurred picture the background stays unpainted; the still goes on.
        try {
            paintBlurred(canvas, frame, r);
        } catch (const std::exception&) {
        }
        return;
    }
    if (cairo_pattern_status(pattern) == CAIRO_STATUS_SUCCESS) {
        cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
        cairo_save(cr);
        cairo_rectangle(cr, r.x, r.y, r.width, r.height);
        cairo_set_source(cr, pattern);
        cairo_fill(cr);
        cairo_restore(cr);
    }
    cairo_pattern_destroy(pattern);
}

void drawDevice(Canvas& canvas, const ImageView& frame, Device device, const Rect& area) {
    if (frame.empty())
        return;
    const DeviceLook l = look(device);
    const DeviceShape shape =
        deviceShape(Size{static_cast<double>(frame.width), static_cast<double>(frame.height)}, device, area);
    cairo_t* cr = canvas.context();
    // The shadow has to be painted before the body, which covers its middle and leaves only the
    // soft edge showing.
    drawShadow(canvas, shape.outer, shape.outerRadius, 0.035 * std::min(canvas.width(), canvas.height()));
    cairo_save(cr);
    roundedRect(cr, shape.outer, shape.outerRadius);
    setColor(cr, l.body);
    cairo_fill(cr);
    if (l.rim) {
        const double e = shape.bezel;
        // The line's centre lies 0.06 of the bezel inside the edge, with the radius reduced to
        // match. For a bezel of 50 it is 4 pixels wide and covers 1 to 5 pixels in.
        roundedRect(cr, inset(shape.outer, 0.06 * e, 0.06 * e), shape.outerRadius - 0.06 * e);
        cairo_set_source_rgba(cr, 0.32, 0.32, 0.35, 1);
        cairo_set_line_width(cr, std::max(1.0, 0.08 * e));
        cairo_stroke(cr);
    }
    // The inner save limits the rounded clip to the picture; if it stayed on, it would cut away
    // the hairline, which lies outside the screen.
    cairo_save(cr);
    roundedRect(cr, shape.screen, shape.screenRadius);
    cairo_clip(cr);
    drawPicture(canvas, frame, shape.screen);
    cairo_restore(cr);
    if (l.hairline) {
        // Half a pixel out with a line one pixel wide, the stroke covers the first pixel outside
        // the picture and none of the picture itself.
        roundedRect(cr, inset(shape.screen, -0.5, -0.5), shape.screenRadius + 0.5);
        cairo_set_source_rgba(cr, 0, 0, 0, 0.28);
        cairo_set_line_width(cr, 1);
        cairo_stroke(cr);
    }
    if (shape.cameraPill) {
        roundedRect(cr, *shape.cameraPill, shape.cameraPill->height / 2);
        cairo_set_source_rgba(cr, 0, 0, 0, 1);
        cairo_fill(cr);
    }
    cairo_restore(cr);
}

void drawHeadline(Canvas& canvas, const std::string& headline, const Arrangement& arranged,
                  const Background& background) {
    // Requires arranged.text to be set; draw checks that before calling.
    const Rect& area = *arranged.text;
    const std::optional<double> size = headlineSize(headline, area, arranged.widthFactor, arranged.centered);
    if (!size)
        return;
    const HeadlineText text = headlineText(headline, headlineColor(background), arranged.centered, *size);
    const std::optional<Size> set = suggestedSize(text, area.width);
    if (!set)
        return;
    // Centred on the area's middle; the layout box is one pixel taller than the whole-pixel height.
    const double boxHeight = std::ceil(set->height) + 1;
    drawText(canvas, text, area.x, area.y + area.height / 2 + set->height / 2 - boxHeight, area.width);
}

}  // namespace

void draw(const ImageView& frame, ScreenshotPreset::Layout layout, const Options& options, Canvas& canvas) {
    const Size frameSize{static_cast<double>(frame.width), static_cast<double>(frame.height)};
    const Arrangement arranged = arrangement(frameSize, layout, options, canvas.width(), canvas.height());
    const Rect whole{0, 0, static_cast<double>(canvas.width()), static_cast<double>(canvas.height())};
    if (arranged.kind == Arrangement::Kind::fill) {
        canvas.fill(0, 0, 0);
        if (frame.empty())
            return;
        // The larger ratio fills the canvas and lets the excess hang over. A 1170 × 2532 frame on
        // 1290 × 2796 is scaled by about 1.104 to a width of 1292, losing one pixel on each side.
        const double s = std::max(whole.width / frame.width, whole.height / frame.height);
        const double w = frame.width * s;
        const double h = frame.height * s;
        drawPicture(canvas, frame, Rect{(whole.width - w) / 2, (whole.height - h) / 2, w, h});
        return;
    }
    paintBackground(canvas, options.background, frame, whole);
    if (arranged.text && options.headline)
        drawHeadline(canvas, *options.headline, arranged, options.background);
    drawDevice(canvas, frame, arranged.kind == Arrangement::Kind::window ? Device::window : options.device,
               arranged.device);
}

Bitmap compose(const std::optional<ImageView>& frame, const std::optional<ImageView>& icon,
               const ScreenshotPreset& preset, int width, int height, const Options& options) {
    Canvas canvas = bitmap(width, height);
    if (preset.layout == ScreenshotPreset::Layout::icon) {
        if (!icon || icon->empty())
            throw ToolError(
                std::string(codes::badRequest),
                preset.id + " needs the app icon: pass `icon` (a PNG) or prepare an app with an icon.");
        // White goes down first so that transparent parts of the icon do not stay empty. The icon
        // is then stretched to the full size on each axis separately, whatever its proportions.
        canvas.fill(1, 1, 1);
        drawPicture(canvas, *icon, Rect{0, 0, static_cast<double>(width), static_cast<double>(height)});
    } else {
        if (!frame || frame->empty())
            throw ToolError(std::string(codes::internal), "No frame to compose.");
        draw(*frame, preset.layout, options, canvas);
    }
    return canvas.image();
}

}  // namespace clipmoor::StillComposer
