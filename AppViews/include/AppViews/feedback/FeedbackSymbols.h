#pragma once
// The feedback windows' symbols (the attachment types, the result screens, the toolbar's reload):
// the kit's drawings in the colour asked for.

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <string_view>

namespace clipmoor::feedbackui {

// An empty pixmap for a name neither the kit nor these windows draw.
QPixmap symbolPixmap(std::string_view name, const QColor& color, int size, qreal devicePixelRatio = 1.0);
QIcon symbolIcon(std::string_view name, const QColor& color);

}  // namespace clipmoor::feedbackui
