/*
 * Draws named symbols through the kit and packs them into icons holding the sizes 16, 24 and 32,
 * from which Qt picks when painting.
 */
#include "AppViews/feedback/FeedbackSymbols.h"

#include "AppViews/kit/KitIcons.h"

namespace clipmoor::feedbackui {

QPixmap symbolPixmap(std::string_view name, const QColor& color, int size, qreal devicePixelRatio) {
    return kit::symbolPixmap(name, color, size, devicePixelRatio);
}

QIcon symbolIcon(std::string_view name, const QColor& color) {
    QIcon icon;
    for (int size : {16, 24, 32})
        icon.addPixmap(symbolPixmap(name, color, size));
    return icon;
}

}  // namespace clipmoor::feedbackui
