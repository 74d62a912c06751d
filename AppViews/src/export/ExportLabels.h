#pragma once
// The export views' labels. Their text is shown as plain text: file names, error hints and card
// titles may come from an agent or the disk and are never read as markup.

#include <QColor>
#include <QLabel>
#include <QString>

namespace clipmoor::exportui {

// In the kit's text `style` ("caption", "callout"... none: the widget's own font) and `color`
// (invalid: the window's text colour).
QLabel* plainLabel(const QString& text, QWidget* parent, const char* style = nullptr,
                   int weight = QFont::Normal, const QColor& color = QColor());
// The window's text faded, as for secondary lines.
QLabel* dimmedLabel(const QString& text, QWidget* parent, const char* style = "caption");

}  // namespace clipmoor::exportui
