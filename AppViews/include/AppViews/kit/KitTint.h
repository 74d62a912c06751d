#pragma once
// Colours that follow the appearance. A switch between light and dark reaches every widget as a
// palette change; a colour worked out once, when a widget was built, would keep the look of that
// moment (dark text on a dark window). These set a colour now and again on every palette change.
// Main thread.

#include <QAbstractButton>
#include <QColor>
#include <QLabel>
#include <QPalette>
#include <QWidget>
#include <functional>
#include <string>

namespace clipmoor::kit {

// The palette `widget` inherits: its parent's, or the application's for a window.
QPalette inheritedPalette(const QWidget& widget);

using PaletteColor = std::function<QColor(const QPalette&)>;

// Sets `role` of the widget's palette to `color` of the palette it inherits, now and on every change.
void tint(QWidget* widget, QPalette::ColorRole role, PaletteColor color);
// The window text faded to the secondary or tertiary level.
void secondaryTint(QWidget* widget);
void tertiaryTint(QWidget* widget);
// Runs `refresh` now and whenever the widget's palette changes: for symbols drawn in palette colours.
void onPaletteChange(QWidget* widget, std::function<void()> refresh);
// A kit symbol on a label or a button, drawn in `color` of the widget's own palette and drawn again
// on every change.
void showSymbol(QLabel* label, std::string name, PaletteColor color, int size);
void showSymbolIcon(QAbstractButton* button, std::string name, PaletteColor color);
// The prominent button look: filled with the accent colour, its text (and symbol) in the accent's
// own text colour.
void makeProminent(QAbstractButton* button);
// The same look turned on or off, for a button that is the main one only in some states. It leaves
// the text colour alone, so it suits buttons without a symbol.
void setProminent(QAbstractButton* button, bool on);
// Colours of a palette role, for the calls above.
PaletteColor roleColor(QPalette::ColorRole role);

}  // namespace clipmoor::kit
