/*
 * Derives the kit's colours from the current palette and adjusts them until they contrast enough
 * with what lies behind them. Named colours feed readable(), which flattens a translucent ink with
 * over(), measures it with contrastRatio() and shifts its lightness if needed. Text that may
 * appear on two backgrounds is passed through readable() once for each.
 */
#include "AppViews/kit/KitColors.h"

#include <algorithm>
#include <cmath>

namespace clipmoor::kit {
namespace {

// Undoes the sRGB curve before weighting, giving 0 for black and 1 for white. Alpha is ignored, so
// translucent colours must be flattened first.
double luminance(const QColor& color) {
    const auto channel = [](double c) {
        return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(color.redF()) + 0.7152 * channel(color.greenF()) +
           0.0722 * channel(color.blueF());
}

// A badge's capsule sits on the window or on a list: its text must read over both.
QColor readableOnBoth(const QColor& ink, const QColor& fill, const QPalette& palette) {
    // The second pass starts from the first one's result, so the contrast over Base has the last
    // word.
    const QColor onWindow = readable(ink, over(fill, palette.color(QPalette::Window)));
    return readable(onWindow, over(fill, palette.color(QPalette::Base)));
}

}  // namespace

bool isDark(const QPalette& palette) {
    return palette.color(QPalette::Window).lightnessF() < 0.5;
}

QColor brand(const QPalette& palette) {
    return isDark(palette) ? QColor::fromRgbF(0.31f, 0.91f, 0.68f) : QColor::fromRgbF(0.12f, 0.62f, 0.45f);
}

QColor brandViolet() {
    return QColor::fromRgbF(0.42f, 0.36f, 1.0f);
}

QColor recording() {
    return QColor(255, 59, 48);
}

QColor warning() {
    return QColor(255, 149, 0);
}

QColor warningText(const QPalette& palette) {
    return readable(readable(warning(), palette.color(QPalette::Window)), palette.color(QPalette::Base));
}

QColor tone(TakeBadge::Tone tone, const QPalette& palette) {
    switch (tone) {
        case TakeBadge::Tone::positive:
            return brand(palette);
        case TakeBadge::Tone::warning:
            return warning();
        case TakeBadge::Tone::neutral:
            return secondaryText(palette);
        case TakeBadge::Tone::accent:
            return palette.color(QPalette::Highlight);
        case TakeBadge::Tone::recording:
            return recording();
    }
    return secondaryText(palette);
}

QColor badgeFill(TakeBadge::Tone tone, const QPalette& palette) {
    QColor fill = kit::tone(tone, palette);
    // Scales the tone's own alpha rather than replacing it: the neutral tone at 0.62 ends up near
    // 0.08.
    fill.setAlphaF(0.13f * fill.alphaF());
    return fill;
}

QColor badgeInk(TakeBadge::Tone tone, const QPalette& palette) {
    return readableOnBoth(kit::tone(tone, palette), badgeFill(tone, palette), palette);
}

QColor secondaryText(const QPalette& palette) {
    QColor color = palette.color(QPalette::WindowText);
    color.setAlphaF(0.62f);
    return color;
}

QColor tertiaryText(const QPalette& palette) {
    QColor color = palette.color(QPalette::WindowText);
    color.setAlphaF(0.4f);
    return color;
}

QColor tertiaryTextColor(const QPalette& palette) {
    return readable(readable(tertiaryText(palette), palette.color(QPalette::Window)),
                    palette.color(QPalette::Base));
}

// Black on white gives 1.05 / 0.05 = 21; equal colours give 1.
double contrastRatio(const QColor& ink, const QColor& background) {
    const double x = luminance(over(ink, background));
    const double y = luminance(background);
    return (std::max(x, y) + 0.05) / (std::min(x, y) + 0.05);
}

// The result is opaque, and the alpha of bottom is not considered.
QColor over(const QColor& top, const QColor& bottom) {
    const double a = top.alphaF();
    const auto mix = [a](double t, double b) { return static_cast<float>(t * a + b * (1 - a)); };
    return QColor::fromRgbF(mix(top.redF(), bottom.redF()), mix(top.greenF(), bottom.greenF()),
                            mix(top.blueF(), bottom.blueF()));
}

QColor readable(const QColor& ink, const QColor& background, double minimum) {
    QColor shown = over(ink, background);
    // An opaque ink that already passes is returned untouched; a translucent one comes back
    // flattened, so it fits only this background.
    if (contrastRatio(shown, background) >= minimum)
        return ink.alphaF() < 1 ? shown : ink;
    // Black and white are equally far from a background of this luminance: above it, go darker.
    const bool darken = luminance(background) > 0.179;
    float hue = 0;
    float saturation = 0;
    float lightness = 0;
    shown.getHslF(&hue, &saturation, &lightness);
    if (hue < 0) {  // a grey has no hue
        hue = 0;
        saturation = 0;
    }
    // Steps of 1/255 can cross the whole lightness range in 256 rounds. If black or white is
    // reached first, that is returned even when it falls short of the minimum.
    for (int step = 0; step < 256; ++step) {
        lightness = std::clamp(lightness + (darken ? -1.0f : 1.0f) / 255.0f, 0.0f, 1.0f);
        shown = QColor::fromHslF(hue, saturation, lightness);
        if (contrastRatio(shown, background) >= minimum || lightness <= 0.0f || lightness >= 1.0f)
            break;
    }
    return shown;
}

// The roles are swapped here: the fill is adjusted and the text on it stays as the palette has it.
QColor accentFill(const QPalette& palette) {
    return readable(palette.color(QPalette::Highlight), palette.color(QPalette::HighlightedText));
}

QColor separator(const QPalette& palette) {
    QColor line = palette.color(QPalette::WindowText);
    line.setAlphaF(0.16f);
    return over(line, palette.color(QPalette::Window));
}

}  // namespace clipmoor::kit
