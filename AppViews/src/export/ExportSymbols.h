#pragma once
// The export views' symbols: the kit's drawings, and a few of their own (film, photo, app, xmark...)
// that only these views use.

#include <QColor>
#include <QPixmap>
#include <string_view>

namespace clipmoor::exportui {

// The symbol at `size` pixels in `color`; an empty pixmap for an unknown name.
QPixmap symbol(std::string_view name, const QColor& color, int size);

}  // namespace clipmoor::exportui
