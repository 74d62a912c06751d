/*
 * Draws the marks and overlays of one frame from a render plan at a time in milliseconds. Touches
 * and the pointer go through a cairo context, their normalised positions mapped into the plan's
 * content rectangle; captions and cards are prepainted sprites laid straight onto the canvas
 * bitmap. No state is kept between calls, so a frame depends only on the arguments.
 */
#include "drawing/Layers.h"

#include <algorithm>
#include <cmath>

#include "drawing/Cairo.h"

namespace clipmoor::drawing {
namespace {

constexpr double iosTouchRadius = 20;
constexpr double macTouchRadius = 11;
constexpr double lingerMs = 650;
constexpr double ringExpandMs = 520;
constexpr RGBA ringColor{0.2, 0.52, 1.0, 1};
constexpr RGBA rippleColor{0.55, 0.56, 0.6, 1};
constexpr double captionFadeMs = 180;
constexpr double captionRise = 0.15;
constexpr double cardRise = 0.06;

// A point normalised to the content (origin top left) on the canvas.
Point onCanvas(const RenderPlan& plan, Point p) {
    const Rect& C = plan.layout.content;
    return Point{p.x * C.width + C.x, p.y * C.height + C.y};
}

RGBA withAlpha(RGBA c, double alpha) {
    c.alpha = alpha;
    return c;
}

// Runs for 520 ms from the press, however long the touch lasts. k falls evenly from 1 to 0 and
// sets the opacity, while its cube makes the radius grow fast at first: 0.45 of base at the start,
// about 1.46 at 260 ms (k = 0.5, A = 0.125) and 1.6 at the end.
void clickRing(cairo_t* cr, Point at, double e, double base, double ringWidth) {
    const double k = e <= 0 ? 1 : 1 - std::min(1.0, e / ringExpandMs);
    if (k <= 0)
        return;
    const double A = k * k * k;
    const double R = ((1 - A) * 1.15 + 0.45) * base;
    cairo_new_path(cr);
    cairo_arc(cr, at.x, at.y, R, 0, 2 * M_PI);
    setColor(cr, withAlpha(ringColor, 0.18 * k));
    cairo_fill_preserve(cr);
    setColor(cr, withAlpha(ringColor, 0.85 * k));
    cairo_set_line_width(cr, ringWidth);
    cairo_stroke(cr);
}

void ripple(cairo_t* cr, Point at, double e, double durationMs, double base) {
    // Stays 0 during the touch, so the mark holds its size and strength, then climbs to 1 over 650
    // ms. Halfway, R is 1.35 times base and A about 0.35.
    const double o = std::max(0.0, e - durationMs) / lingerMs;
    if (o >= 1)
        return;
    const double A = std::pow(1 - o, 1.5);
    const double R = (1 + 0.7 * o) * base;
    // The gradient spans only the band from 0.72 R to R. Padding carries the first stop over the
    // inner disc and the transparent last stop into the corners of the square filled below,
    // leaving a soft-edged disc.
    cairo_pattern_t* gradient = cairo_pattern_create_radial(at.x, at.y, 0.72 * R, at.x, at.y, R);
    cairo_pattern_add_color_stop_rgba(gradient, 0, rippleColor.red, rippleColor.green, rippleColor.blue,
                                      0.5 * A);
    cairo_pattern_add_color_stop_rgba(gradient, 1, rippleColor.red, rippleColor.green, rippleColor.blue, 0);
    cairo_pattern_set_extend(gradient, CAIRO_EXTEND_PAD);
    cairo_set_source(cr, gradient);
    cairo_rectangle(cr, at.x - R, at.y - R, 2 * R, 2 * R);
    cairo_fill(cr);
    // The context holds its own reference to the source, so this gives up only the one from
    // creation.
    cairo_pattern_destroy(gradient);
}

// A sprite at (x, y) with its alpha scaled by `opacity`.
void placeSprite(Bitmap& canvas, const Bitmap& sprite, double x, double y, double opacity) {
    if (opacity <= 0 || sprite.empty())
        return;
    layOver(canvas, sprite, x, y, opacity);
}

}  // namespace

void paintTouches(cairo_t* cr, const RenderPlan& plan, double tMs) {
    const double unit = plan.layout.contentScale * plan.pointScale;
    const bool mac = plan.kind == TargetKind::macos;
    const double base = (mac ? macTouchRadius : iosTouchRadius) * unit;
    const double ringWidth = static_cast<float>(std::max(1.5, unit * 2.2));
    for (const auto& touch : plan.touches) {
        if (!(touch.tMs <= tMs && tMs < touch.tMs + touch.durationMs + lingerMs))
            continue;
        const double e = tMs - touch.tMs;
        // Progress from start to end point, held at 1 after release so the mark fades where the
        // touch ended. Durations of up to 1 ms use the elapsed time itself, which avoids dividing
        // by zero.
        const double u = std::clamp(touch.durationMs <= 1 ? e : e / touch.durationMs, 0.0, 1.0);
        const Point p{touch.from.x + (touch.to.x - touch.from.x) * u,
                      touch.from.y + (touch.to.y - touch.from.y) * u};
        const Point at = onCanvas(plan, p);
        if (mac)
            clickRing(cr, at, e, base, ringWidth);
        else
            ripple(cr, at, e, touch.durationMs, base);
    }
}

void paintPointer(cairo_t* cr, const RenderPlan& plan, const Bitmap& sprite, double tMs) {
    if (sprite.empty())
        return;
    const auto pointer = plan.cursorAt(tMs);
    if (!pointer)
        return;
    const Point at = onCanvas(plan, pointer->position);
    const double s = 1 - 0.15 * std::clamp(pointer->press, 0.0, 1.0);
    // Must match paintCursor, which puts the tip 4/30 of the height from the left and top edges:
    // (8, 8) in a sprite 60 high.
    const double hot = sprite.height() * 4.0 / 30;
    const Surface source = sourceSurface(sprite.view());
    cairo_save(cr);
    // These apply to the sprite last call first: the tip moves to the origin, is scaled there,
    // then goes to the pointer's position. A full press gives 0.85 of the size with the tip still
    // in place.
    cairo_translate(cr, at.x, at.y);
    cairo_scale(cr, s, s);
    cairo_translate(cr, -hot, -hot);
    cairo_set_source_surface(cr, source.get(), 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
    cairo_rectangle(cr, 0, 0, sprite.width(), sprite.height());
    cairo_fill(cr);
    cairo_restore(cr);
}

void paintOverlay(Bitmap& canvas, const RenderPlan& plan, const SpriteBitmaps& sprites,
                  const std::optional<CardAt>& card, double tMs) {
    const double a = card ? std::clamp(card->opacity, 0.0, 1.0) : 0;
    // Caption opacity is multiplied by 1 - a below, so at a = 1 there is nothing to draw.
    if (a < 1) {
        for (const std::size_t index : plan.activeCues(tMs)) {
            if (index >= sprites.captions.size() || index >= plan.artwork.captions.size() ||
                !plan.artwork.captions[index])
                continue;
            const CaptionCue& cue = plan.cues[index];
            const Rect& frame = plan.artwork.captions[index]->frame;
            // Fades in over the first moments and out over the last, and gives way to a card.
            const double g =
                std::min(1.0, std::min(cue.endMs - tMs, tMs - cue.startMs) / captionFadeMs) * (1 - a);
            // With no card, 90 ms into a long cue g is 0.5: half opaque and 7.5% of the frame's
            // height below the resting place. A cue shorter than 360 ms never reaches full
            // opacity.
            placeSprite(canvas, sprites.captions[index], frame.x,
                        frame.y + (1 - g) * frame.height * captionRise, g);
        }
    }
    if (card && card->index < sprites.cards.size() && card->index < plan.artwork.cards.size() &&
        plan.artwork.cards[card->index]) {
        const Rect& frame = plan.artwork.cards[card->index]->frame;
        placeSprite(canvas, sprites.cards[card->index], frame.x, frame.y + (1 - a) * frame.height * cardRise,
                    a);
    }
}

}  // namespace clipmoor::drawing
