#pragma once
// The feedback windows' text helpers: labels that show their text as plain text (agents and file
// systems write much of it), and the secondary colour and smaller sizes of captions.

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QLabel>
#include <QPlainTextEdit>
#include <QString>
#include <QWidget>
#include <string>
#include <string_view>

#include "AppViews/kit/KitColors.h"
#include "AppViews/kit/KitTint.h"

namespace clipmoor::feedbackui {

inline QString qt(const std::string& text) {
    return QString::fromStdString(text);
}

inline QString qt(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

inline QLabel* plainLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    return label;
}

inline void setTextColor(QWidget* widget, const QColor& color) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, color);
    widget->setPalette(palette);
}

// Faded from the inherited text colour, again whenever the palette changes.
inline void setSecondary(QWidget* widget) {
    kit::secondaryTint(widget);
}

inline void scaleFont(QWidget* widget, double scale, QFont::Weight weight = QFont::Normal) {
    QFont font = widget->font();
    font.setPointSizeF(font.pointSizeF() * scale);
    font.setWeight(weight);
    widget->setFont(font);
}

// Byte counts ("4 KB of 10 KB") in the fixed-width font, so their digits keep one width while a
// count runs; the space before the unit narrowed to the body font's, else "4 KB" reads "4  KB".
inline QFont byteCountFont(const QFont& body) {
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    const qreal fixedSpace = QFontMetricsF(font).horizontalAdvance(QLatin1Char(' '));
    const qreal bodySpace = QFontMetricsF(body).horizontalAdvance(QLatin1Char(' '));
    if (fixedSpace > bodySpace)
        font.setWordSpacing(bodySpace - fixedSpace);
    return font;
}

// The caption style: a little smaller than the body text.
inline void setCaptionFont(QWidget* widget) {
    scaleFont(widget, 0.85);
}

// A read-only view of JSON text in the caption-size monospaced font, `height` high. The text is
// set or edited by the program only: no undo history is kept, and no ligatures are shaped (a
// changed line is laid out again at every change).
inline QPlainTextEdit* jsonTextView(const QString& accessibleName, int height, QWidget* parent) {
    auto* view = new QPlainTextEdit(parent);
    view->setReadOnly(true);
    view->setUndoRedoEnabled(false);
    view->setAccessibleName(accessibleName);
    view->setFixedHeight(height);
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPointSizeF(mono.pointSizeF() * 0.85);
    mono.setStyleStrategy(QFont::PreferNoShaping);
    view->setFont(mono);
    return view;
}

}  // namespace clipmoor::feedbackui
