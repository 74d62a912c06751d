/*
 * Lays out items in equal columns, as many as fit at a minimum width, filling row by row.
 * Everything rests on arrange(), which walks the rows once and either only measures or also places
 * the items. heightForWidth() and setGeometry() both go through it, so the height promised to the
 * parent matches the height used.
 */
#include "AppViews/kit/AdaptiveGridLayout.h"

#include <QWidget>
#include <algorithm>

namespace clipmoor::kit {

AdaptiveGridLayout::AdaptiveGridLayout(int minimumColumnWidth, int spacing, QWidget* parent)
    : QLayout(parent), minimumColumnWidth_(minimumColumnWidth), spacing_(spacing) {}

// The layout owns its items, so they are deleted here; widgets inside them belong to their parent
// widget.
AdaptiveGridLayout::~AdaptiveGridLayout() {
    while (QLayoutItem* item = takeAt(0))
        delete item;
}

// With a minimum of 100 and spacing of 10, 320 available gives 330 / 110 = 3 columns.
int AdaptiveGridLayout::columnsFor(int width) const {
    const QMargins margins = contentsMargins();
    const int available = width - margins.left() - margins.right();
    return std::max(1, (available + spacing_) / (minimumColumnWidth_ + spacing_));
}

void AdaptiveGridLayout::addItem(QLayoutItem* item) {
    items_.append(item);
}

int AdaptiveGridLayout::count() const {
    return static_cast<int>(items_.size());
}

QLayoutItem* AdaptiveGridLayout::itemAt(int index) const {
    return index >= 0 && index < items_.size() ? items_.at(index) : nullptr;
}

// Ownership passes to the caller. An index out of range gives null, which is what ends the loop in
// the destructor.
QLayoutItem* AdaptiveGridLayout::takeAt(int index) {
    if (index < 0 || index >= items_.size())
        return nullptr;
    QLayoutItem* item = items_.takeAt(index);
    invalidate();
    return item;
}

Qt::Orientations AdaptiveGridLayout::expandingDirections() const {
    return Qt::Horizontal;
}

bool AdaptiveGridLayout::hasHeightForWidth() const {
    return true;
}

int AdaptiveGridLayout::heightForWidth(int width) const {
    return arrange(QRect(0, 0, width, 0), false);
}

QSize AdaptiveGridLayout::minimumSize() const {
    // One column: the widest item's minimum.
    QSize size;
    for (const QLayoutItem* item : items_)
        size = size.expandedTo(item->minimumSize());
    const QMargins margins = contentsMargins();
    return size.expandedTo(QSize(minimumColumnWidth_, 0)) +
           QSize(margins.left() + margins.right(), margins.top() + margins.bottom());
}

QSize AdaptiveGridLayout::sizeHint() const {
    // Three columns where there are items for them; the height follows the width.
    const QMargins margins = contentsMargins();
    const int columns = std::clamp(static_cast<int>(items_.size()), 1, 3);
    const int width =
        columns * minimumColumnWidth_ + (columns - 1) * spacing_ + margins.left() + margins.right();
    return {width, heightForWidth(width)};
}

void AdaptiveGridLayout::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    arrange(rect, true);
}

int AdaptiveGridLayout::arrange(const QRect& rect, bool apply) const {
    const QRect inner = rect.marginsRemoved(contentsMargins());
    // Takes the full width, since columnsFor() subtracts the margins itself; passing inner would
    // subtract them twice.
    const int columns = columnsFor(rect.width());
    const int columnWidth = std::max(1, (inner.width() - (columns - 1) * spacing_) / columns);
    int y = inner.y();
    // Empty items, such as hidden widgets, are dropped first so that they leave no hole in the
    // grid.
    QList<QLayoutItem*> shown;
    for (QLayoutItem* item : items_)
        if (!item->isEmpty())
            shown.append(item);
    for (qsizetype first = 0; first < shown.size(); first += columns) {
        const qsizetype last = std::min(shown.size(), first + columns);
        // The tallest item sets the row height, so a row is measured completely before any of it
        // is placed.
        int rowHeight = 0;
        for (qsizetype n = first; n < last; ++n) {
            const QLayoutItem* item = shown.at(n);
            const int height =
                item->hasHeightForWidth() ? item->heightForWidth(columnWidth) : item->sizeHint().height();
            rowHeight = std::max(rowHeight, std::max(height, item->minimumSize().height()));
        }
        if (apply) {
            for (qsizetype n = first; n < last; ++n) {
                const int column = static_cast<int>(n - first);
                shown.at(n)->setGeometry(
                    QRect(inner.x() + column * (columnWidth + spacing_), y, columnWidth, rowHeight));
            }
        }
        // The gap is added between rows only, not after the last.
        y += rowHeight + (last < shown.size() ? spacing_ : 0);
    }
    return y - inner.y() + contentsMargins().top() + contentsMargins().bottom();
}

}  // namespace clipmoor::kit
