#pragma once
// The app's shared colours. The brand mint takes its dark variant on a dark window, judged from the
// palette the window is drawn with.

#include <QColor>
#include <QPalette>

#include "AppModels/library/LibraryTexts.h"

namespace clipmoor::kit {

bool isDark(const QPalette& palette);
QColor brand(const QPalette& palette);
QColor brandViolet();
QColor recording();
QColor warning();
// Warning text: the warning orange, darkened on a light window and a light list until small text
// reads (the bright orange reads at only 2:1 on white).
QColor warningText(const QPalette& palette);
// A badge's colour family, as its capsule is tinted.
QColor tone(TakeBadge::Tone tone, const QPalette& palette);
// A badge's text and symbol: the tone darkened (light) or lightened (dark) until small text reads on
// its capsule, over the window and over a list alike.
QColor badgeInk(TakeBadge::Tone tone, const QPalette& palette);
QColor badgeFill(TakeBadge::Tone tone, const QPalette& palette);
// The secondary and tertiary colours (the window text faded). Tertiary is for symbols and marks;
// text in the tertiary style takes `tertiaryTextColor`, as faint as small text may be.
QColor secondaryText(const QPalette& palette);
QColor tertiaryText(const QPalette& palette);
QColor tertiaryTextColor(const QPalette& palette);

// Small text must reach 4.5:1 on its background, large text (and symbols) 3:1.
inline constexpr double smallTextContrast = 4.5;
inline constexpr double largeTextContrast = 3.0;
// The contrast ratio of `ink` over an opaque `background`, ink's own opacity blended in first.
double contrastRatio(const QColor& ink, const QColor& background);
// `top` laid over the opaque `bottom`, as one opaque colour.
QColor over(const QColor& top, const QColor& bottom);
// `ink` with its hue kept, made opaque over `background` and darkened (on a light background) or
// lightened (on a dark one) just until it reaches `minimum`; unchanged when it already does.
QColor readable(const QColor& ink, const QColor& background, double minimum = smallTextContrast);

// The filled face of a prominent button and a chosen segment: the accent colour, darkened until
// the highlighted text on it reads as small text, in both appearances.
QColor accentFill(const QPalette& palette);
// A quiet hairline between parts of a window, opaque over the window's background.
QColor separator(const QPalette& palette);

}  // namespace clipmoor::kit
