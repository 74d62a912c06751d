#pragma once
// The app's symbols, drawn from SVGs of our own and named as the windows name them
// ("film.stack", "folder", "checkmark.circle.fill"...). Each is drawn in the colour asked for.

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <string_view>

namespace clipmoor::kit {

// Whether the kit has a drawing of that name.
bool hasSymbol(std::string_view name);
// The symbol at `size` device-independent pixels; an empty pixmap for an unknown name.
QPixmap symbolPixmap(std::string_view name, const QColor& color, int size, qreal devicePixelRatio = 1.0);
// With a valid `selectedColor` the icon has a second tint for selected rows, which a list paints
// on its highlight (an icon in the highlight's own colour would vanish there).
QIcon symbolIcon(std::string_view name, const QColor& color, const QColor& selectedColor = QColor());

// The app's own icon: a rounded square in the brand colours with a white camera. Its windows carry
// it, and the welcome step shows it.
QIcon appIcon();

}  // namespace clipmoor::kit
