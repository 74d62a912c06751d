/*
 * Makes the export views' labels: plainLabel() sets up text, font and colour, and dimmedLabel()
 * adds the secondary tint to its result.
 */
#include "ExportLabels.h"

#include "AppViews/kit/KitColors.h"
#include "AppViews/kit/KitPainting.h"
#include "AppViews/kit/KitTint.h"

namespace clipmoor::exportui {

QLabel* plainLabel(const QString& text, QWidget* parent, const char* style, int weight, const QColor& color) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    // The size is derived from the parent's font, so set that font before making the label.
    if (style)
        label->setFont(kit::styledFont(parent->font(), style, weight));
    if (color.isValid()) {
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, color);
        label->setPalette(palette);
    }
    return label;
}

QLabel* dimmedLabel(const QString& text, QWidget* parent, const char* style) {
    // The invalid colour leaves the palette alone, so the tint starts from the label's normal
    // colour.
    QLabel* label = plainLabel(text, parent, style, QFont::Normal, QColor());
    kit::secondaryTint(label);
    return label;
}

}  // namespace clipmoor::exportui
