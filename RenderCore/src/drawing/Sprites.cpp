#include "drawing/Sprites.h"

#include <cmath>
#include <new>

#include "drawing/Cairo.h"

namespace clipmoor::drawing {
namespace {

struct TextShadow {
    double drop = 0;
    double sigma = 0;
    double alpha = 0;
};

// Captions without a box lift off the picture a little more than cards do. A shadow's blur is given as
// a radius; the Gaussian's sigma is half of it.
TextShadow shadowOf(const SpriteArt& art) {
    const double f = art.fontSize;
    if (art.kind == SpriteArt::Kind::card)
        return {0.04 * f, 0.3 * f / 2, 0.55};
    return {0.05 * f, 0.35 * f / 2, 0.8};
}

RGBA rgba(const CaptionColor& c) {
    return RGBA{c.red, c.green, c.blue, c.alpha};
}

// The shadow of the text layer: its alpha in black, blurred and moved down.
Bitmap shadowLayer(const Bitmap& textLayer, const TextShadow& shadow) {
    Bitmap layer(textLayer.width(), textLayer.height());
    for (int y = 0; y < layer.height(); ++y) {
        const std::uint8_t* from = textLayer.row(y);
        std::uint8_t* to = layer.row(y);
        for (int x = 0; x < layer.width(); ++x)
            to[4 * x + 3] = static_cast<std::uint8_t>(std::lround(from[4 * x + 3] * shadow.alpha));
    }
    pixels::gaussianBlur(pixels::MutableImageView::of(layer), shadow.sigma, pixels::Edge::transparent);
    return layer;
}

}  // namespace

Bitmap paintSprite(const SpriteArt& art, const TextSetter& text) {
    try {
        const Rect whole(art.size);
        Bitmap bitmap(static_cast<int>(art.size.width), static_cast<int>(art.size.height));
        if (art.fill) {
            Painter painter(bitmap);
            cairo_t* cr = painter.cr();
            roundedRect(cr, whole, art.cornerRadius);
            setColor(cr, rgba(*art.fill));
            cairo_fill_preserve(cr);
            if (art.accentWidth > 0) {
                cairo_clip(cr);
                cairo_rectangle(cr, 0, 0, art.accentWidth, whole.height);
                setColor(cr, rgba(CaptionColor::accent()));
                cairo_fill(cr);
            }
            cairo_new_path(cr);
            if (!painter.ok())
                return {};
        }
        // Text goes on a layer of its own so its shadow can be made from it.
        Bitmap textLayer(bitmap.width(), bitmap.height());
        for (const SpriteText& block : art.texts) {
            if (!text.draw(textLayer, Point{block.box.x, block.box.y}, block.text, block.style,
                           block.wrapWidth, block.color))
                return {};
        }
        if (art.textShadow) {
            const TextShadow shadow = shadowOf(art);
            layOver(bitmap, shadowLayer(textLayer, shadow), 0, shadow.drop);
        }
        layOver(bitmap, textLayer, 0, 0);
        return bitmap;
    } catch (const std::bad_alloc&) {
        return {};
    }
}

Bitmap paintCursor(Size size) {
    try {
        Bitmap bitmap(static_cast<int>(size.width), static_cast<int>(size.height));
        // The arrow's unit, from the bitmap's height of 30 units: the tip then lies exactly on the hot
        // spot the renderer puts on the pointer, 4/30 of the height from the left and top edges.
        const double d = size.height / 30;
        static constexpr double corners[][2] = {{0, 0},      {0, 16.5},   {4, 12.8},   {6.8, 19.4},
                                                {9.6, 18.2}, {6.9, 11.8}, {12.2, 11.8}};
        const auto arrow = [d](cairo_t* cr) {
            for (const auto& corner : corners)
                cairo_line_to(cr, 4 * d + corner[0] * d, 4 * d + corner[1] * d);
            cairo_close_path(cr);
        };
        const auto outline = [&](cairo_t* cr) {
            arrow(cr);
            cairo_set_line_width(cr, 2.6 * d);
            cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
            cairo_stroke(cr);
        };
        dropShadow(bitmap, 0.4, 1.25 * d, d, Rect(0, 0, size.width, size.height), outline);
        Painter painter(bitmap);
        cairo_t* cr = painter.cr();
        arrow(cr);
        cairo_set_line_width(cr, 2.6 * d);
        cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
        cairo_set_source_rgba(cr, 1, 1, 1, 1);
        cairo_stroke(cr);
        arrow(cr);
        cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
        cairo_set_source_rgba(cr, 0, 0, 0, 1);
        cairo_fill(cr);
        if (!painter.ok())
            return {};
        return bitmap;
    } catch (const std::bad_alloc&) {
        return {};
    }
}

SpriteBitmaps paintSprites(const Artwork& artwork, const TextSetter& text) {
    SpriteBitmaps sprites;
    for (const auto& sprite : artwork.captions)
        sprites.captions.push_back(sprite ? paintSprite(sprite->art, text) : Bitmap());
    for (const auto& sprite : artwork.cards)
        sprites.cards.push_back(sprite ? paintSprite(sprite->art, text) : Bitmap());
    if (artwork.cursor)
        sprites.cursor = paintCursor(*artwork.cursor);
    return sprites;
}

}  // namespace clipmoor::drawing
