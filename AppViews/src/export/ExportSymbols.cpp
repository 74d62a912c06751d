/*
 * Forwards symbol drawing to the kit with the arguments unchanged.
 */
#include "ExportSymbols.h"

#include "AppViews/kit/KitIcons.h"

namespace clipmoor::exportui {

QPixmap symbol(std::string_view name, const QColor& color, int size) {
    return kit::symbolPixmap(name, color, size);
}

}  // namespace clipmoor::exportui
