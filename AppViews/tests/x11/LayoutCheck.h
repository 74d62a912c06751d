#pragma once
// Finds text a window cuts off or draws over other text: every shown label and button against the
// room its size hint asks for, and every two shown text widgets of one window against each other.
//
// A widget that elides its text on purpose (it paints an ellipsis itself) carries the property
// `elidesByDesign` and is left out of the room check; keep such widgets few.

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QString>
#include <QStringList>
#include <QStyle>
#include <QStyleOptionButton>
#include <QWidget>
#include <algorithm>
#include <vector>

namespace clipmoor::testing {

// What the check reads for the widgets it looks at: labels and buttons.
inline bool isTextWidget(const QWidget& widget) {
    return qobject_cast<const QLabel*>(&widget) != nullptr ||
           qobject_cast<const QAbstractButton*>(&widget) != nullptr;
}

// Text widgets that show words, for the overlap check (an icon drawn in a corner of a row is no
// text drawn over text).
inline bool showsText(const QWidget& widget) {
    if (const auto* label = qobject_cast<const QLabel*>(&widget))
        return !label->text().trimmed().isEmpty();
    if (const auto* button = qobject_cast<const QAbstractButton*>(&widget))
        return !button->text().trimmed().isEmpty();
    return false;
}

inline QString describe(const QWidget& widget) {
    QString text;
    if (const auto* label = qobject_cast<const QLabel*>(&widget))
        text = label->text();
    else if (const auto* button = qobject_cast<const QAbstractButton*>(&widget))
        text = button->text();
    if (text.size() > 60)
        text = text.left(59) + QChar(0x2026);
    return QStringLiteral("%1 \"%2\" (%3)")
        .arg(widget.objectName().isEmpty() ? QStringLiteral("<unnamed>") : widget.objectName(), text,
             QString::fromLatin1(widget.metaObject()->className()));
}

inline QString sizeText(QSize size) {
    return QStringLiteral("%1x%2").arg(size.width()).arg(size.height());
}

// The width a push button's text and icon take with the button's frame and margins, without the
// least width the style gives every text button (Fusion makes them 80 wide however short the text).
inline int pushButtonContentWidth(const QPushButton& button) {
    QStyleOptionButton option;
    option.initFrom(&button);
    option.text = button.text();
    option.icon = button.icon();
    option.iconSize = button.iconSize();
    const QStyle* style = button.style();
    int width = button.fontMetrics().size(Qt::TextShowMnemonic, button.text()).width();
    if (!button.icon().isNull())
        width += button.iconSize().width() + 4;
    width += 2 * style->pixelMetric(QStyle::PM_ButtonMargin, &option, &button) +
             2 * style->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, &button);
    if (button.isDefault() || button.autoDefault())
        width += 2 * style->pixelMetric(QStyle::PM_ButtonDefaultIndicator, &option, &button);
    if (button.menu())
        width += style->pixelMetric(QStyle::PM_MenuButtonIndicator, &option, &button);
    return width;
}

// The room the widget needs: its size hint, or for wrapped text its longest word across and the
// height its wrapped lines take at its width. An invalid size means it asks for nothing.
inline QSize neededSize(const QWidget& widget) {
    if (const auto* label = qobject_cast<const QLabel*>(&widget); label && label->wordWrap())
        return {label->minimumSizeHint().width(), label->heightForWidth(label->width())};
    if (widget.hasHeightForWidth())
        return {widget.minimumSizeHint().width(), widget.heightForWidth(widget.width())};
    QSize hint = widget.sizeHint();
    if (const auto* button = qobject_cast<const QPushButton*>(&widget); button && hint.isValid())
        hint.setWidth(std::min(hint.width(), pushButtonContentWidth(*button)));
    return hint;
}

// The scroll area whose viewport the widget is, or null.
inline const QAbstractScrollArea* scrollAreaOfViewport(const QWidget& widget) {
    const auto* area = qobject_cast<const QAbstractScrollArea*>(widget.parentWidget());
    return area && area->viewport() == &widget ? area : nullptr;
}

// The widget's rectangle in the window's coordinates, cut to what its ancestors show. Inside a
// scroll area only its viewport cuts, and only across where the area cannot scroll across: what is
// scrolled away is not cut off. With `forOverlap` a viewport cuts both ways (text scrolled out of
// sight draws over nothing).
inline QRect shownRect(const QWidget& widget, const QWidget& window, bool forOverlap) {
    QRect rect(widget.mapTo(&window, QPoint(0, 0)), widget.size());
    for (const QWidget* ancestor = widget.parentWidget(); ancestor; ancestor = ancestor->parentWidget()) {
        QRect shown(ancestor->mapTo(&window, QPoint(0, 0)), ancestor->size());
        if (const QAbstractScrollArea* area = scrollAreaOfViewport(*ancestor); area && !forOverlap) {
            // Past the viewport the content may lie anywhere the area scrolls to.
            if (area->horizontalScrollBarPolicy() == Qt::ScrollBarAlwaysOff) {
                shown.setTop(rect.top());
                shown.setBottom(rect.bottom());
                rect &= shown;
            }
            break;
        }
        rect &= shown;
        if (ancestor == &window)
            break;
    }
    return rect;
}

// One line per text the window cuts off or draws over other text; empty when none.
inline QStringList layoutFaults(const QWidget& window) {
    QStringList faults;
    std::vector<const QWidget*> shown;
    for (const QWidget* widget : window.findChildren<QWidget*>()) {
        if (!isTextWidget(*widget) || widget->window() != &window || !widget->isVisibleTo(&window))
            continue;
        // An empty label takes no room it could lack; a button without text (an icon, a swatch, a
        // field's clear button) is sized by its owner.
        if (const auto* label = qobject_cast<const QLabel*>(widget);
            label && label->text().isEmpty() && label->pixmap().isNull())
            continue;
        if (const auto* button = qobject_cast<const QAbstractButton*>(widget);
            button && button->text().isEmpty())
            continue;
        shown.push_back(widget);
        if (widget->property("elidesByDesign").toBool())
            continue;
        const QSize needed = neededSize(*widget);
        const QSize has = widget->size();
        if (needed.isValid() && (needed.width() > has.width() + 1 || needed.height() > has.height() + 1)) {
            faults << QStringLiteral("%1 needs %2 but has %3")
                          .arg(describe(*widget), sizeText(needed), sizeText(has));
            continue;
        }
        // Room of its own is not enough when an ancestor shows only part of it.
        const QRect full(widget->mapTo(&window, QPoint(0, 0)), widget->size());
        const QRect cut = shownRect(*widget, window, false);
        if (cut.width() + 1 < full.width() || cut.height() + 1 < full.height())
            faults << QStringLiteral("%1 is %2 but its window shows %3 of it")
                          .arg(describe(*widget), sizeText(full.size()), sizeText(cut.size()));
    }
    for (size_t i = 0; i < shown.size(); ++i) {
        const QWidget& a = *shown[i];
        if (!showsText(a))
            continue;
        const QRect ra = shownRect(a, window, true);
        for (size_t j = i + 1; j < shown.size(); ++j) {
            const QWidget& b = *shown[j];
            if (!showsText(b) || a.isAncestorOf(&b) || b.isAncestorOf(&a))
                continue;
            const QRect both = ra & shownRect(b, window, true);
            if (both.width() > 1 && both.height() > 1)
                faults << QStringLiteral("%1 at %2 overlaps %3 at %4")
                              .arg(describe(a),
                                   sizeText(ra.size()) + QStringLiteral("+%1+%2").arg(ra.x()).arg(ra.y()),
                                   describe(b),
                                   sizeText(b.size()) + QStringLiteral("+%1+%2")
                                                            .arg(b.mapTo(&window, QPoint(0, 0)).x())
                                                            .arg(b.mapTo(&window, QPoint(0, 0)).y()));
        }
    }
    return faults;
}

}  // namespace clipmoor::testing
