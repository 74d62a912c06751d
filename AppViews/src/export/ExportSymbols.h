#pragma once
// The export views draw the kit's symbols at their own sizes.

#include <QColor>
#include <QPixmap>
#include <string_view>

namespace clipmoor::exportui {

// The symbol at `size` pixels in `color`; an empty pixmap for an unknown name.
QPixmap symbol(std::string_view name, const QColor& color, int size);

}  // namespace clipmoor::exportui
