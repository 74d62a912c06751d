#include "AppViews/kit/KitColors.h"

namespace clipmoor::kit {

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
    return isDark(palette) ? warning() : QColor(160, 70, 0);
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

}  // namespace clipmoor::kit
