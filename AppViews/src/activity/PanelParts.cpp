/*
 * Builds the small shared pieces of panels: labels, text conversions, a rounded card and a divider
 * line. The card and the divider take their default colours from a palette's window text colour
 * with low opacity, so they suit light and dark palettes alike. New widgets are handed to the
 * given parent, which then owns them.
 */
#include "AppViews/activity/PanelParts.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QPainter>

#include "AppViews/kit/KitColors.h"
#include "AppViews/kit/KitPainting.h"
#include "AppViews/kit/KitTint.h"

namespace clipmoor::panels {

QLabel* label(const QString& text, QWidget* parent, LabelStyle style) {
    auto* made = new QLabel(parent);
    made->setTextFormat(Qt::PlainText);
    made->setText(text);
    made->setWordWrap(style.wrap);
    // The inherited font stays untouched unless a style name or a weight is asked for; a weight
    // alone is applied to the "body" style.
    if (style.style || style.weight != QFont::Normal)
        made->setFont(kit::styledFont(made->font(), style.style ? style.style : "body", style.weight));
    if (style.secondary)
        kit::secondaryTint(made);
    return made;
}

QString text(std::string_view utf8) {
    // A string_view need not end in a zero byte, so its length is passed along.
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

// Line breaks and runs of spaces collapse first, then the text is cut: with limit 5, "abcdefg"
// becomes "abcd" plus the ellipsis. Ampersands are doubled last, so the limit counts shown
// characters and a cut cannot split a pair; a single one would mark a menu mnemonic.
QString menuText(const QString& text, int limit) {
    QString line = text.simplified();
    if (line.size() > limit)
        line = line.left(limit - 1) + QChar(0x2026);
    return line.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

Card::Card(qreal radius, QWidget* parent) : QWidget(parent), radius_(radius) {}

void Card::setFill(QColor fill) {
    fill_ = fill;
    update();
}

void Card::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    QColor fill = fill_;
    // An invalid fill means the default, worked out again at each paint so that it follows the
    // palette.
    if (!fill.isValid()) {
        fill = palette().color(QPalette::WindowText);
        fill.setAlphaF(0.05f);
    }
    QColor line = palette().color(QPalette::WindowText);
    line.setAlphaF(0.1f);
    // The half-pixel inset centres a one-pixel outline on whole pixels and keeps it inside the
    // widget: a width of 100 is drawn from 0.5 to 99.5.
    kit::paintPanel(painter, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius_, fill, line);
}

QWidget* divider(QWidget* parent, int inset) {
    auto* holder = new QWidget(parent);
    holder->setObjectName(QStringLiteral("divider"));
    auto* row = new QHBoxLayout(holder);
    row->setContentsMargins(inset, 0, 0, 0);
    auto* line = new QFrame(holder);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    kit::tint(line, QPalette::WindowText, [](const QPalette& palette) {
        QColor tone = palette.color(QPalette::WindowText);
        tone.setAlphaF(0.12f);
        return tone;
    });
    row->addWidget(line);
    return holder;
}

}  // namespace clipmoor::panels
