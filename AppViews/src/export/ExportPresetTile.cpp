/*
 * Shows one export choice as a tile: a painted preview box on top, a check box with title and
 * detail below. The check box holds the on state, and clicks on the tile are passed on to it, so
 * both ways of ticking end in the same toggled callback. Code outside sets the state with setOn(),
 * which does not call back, and hands in the picture with setPreview().
 */
#include "AppViews/export/ExportPresetTile.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "AppViews/kit/KitColors.h"
#include "AppViews/kit/KitPainting.h"
#include "ExportLabels.h"
#include "ExportSymbols.h"

namespace clipmoor {
namespace {

constexpr int padding = 8;
// Used both for the gap the layout leaves and for the box painted into it, so the two stay in
// line.
constexpr int boxHeight = 110;

}  // namespace

ExportPresetTile::ExportPresetTile(ExportTile tile, std::function<void(bool)> toggled, QWidget* parent)
    : QWidget(parent), tile_(std::move(tile)), toggled_(std::move(toggled)) {
    setObjectName(QString::fromStdString("tile:" + tile_.id));
    setAccessibleName(QString::fromStdString(tile_.title));
    // As high as the tallest tile of its row, so the boxes and texts of a row line up.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(padding, padding, padding, padding);
    column->setSpacing(6);
    // Empty room at the top of the column: the preview box is painted there and is not a widget.
    column->addSpacing(boxHeight);

    auto* row = new QHBoxLayout;
    row->setSpacing(6);
    checkBox_ = new QCheckBox(this);
    checkBox_->setObjectName(QString::fromStdString(tile_.id));
    checkBox_->setAccessibleName(QString::fromStdString(tile_.title));
    row->addWidget(checkBox_, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(1);
    auto* title = exportui::plainLabel(QString::fromStdString(tile_.title), this, "callout");
    title->setWordWrap(true);
    // Wrapping is allowed up to about two lines; the cap keeps a long title from making the tile
    // ever taller.
    title->setMaximumHeight(QFontMetrics(title->font()).lineSpacing() * 2 + 2);
    auto* detail = exportui::dimmedLabel(QString::fromStdString(tile_.detail), this);
    texts->addWidget(title);
    texts->addWidget(detail);
    row->addLayout(texts, 1);
    column->addLayout(row);
    // A tile beside a taller one in its row keeps its box and texts at the top.
    column->addStretch(1);

    // The repaint is needed because the tile's own frame and fill depend on the tick.
    QObject::connect(checkBox_, &QCheckBox::toggled, this, [this](bool on) {
        update();
        toggled_(on);
    });
}

void ExportPresetTile::setOn(bool on) {
    if (checkBox_->isChecked() == on)
        return;
    // With signals blocked the toggled handler does not run: the caller is not told of its own
    // change, and the repaint has to be asked for below.
    const QSignalBlocker quiet(checkBox_);
    checkBox_->setChecked(on);
    update();
}

// A null image is accepted and brings back the tile's symbol.
void ExportPresetTile::setPreview(const QImage& preview) {
    preview_ = preview;
    update();
}

QRectF ExportPresetTile::previewRect() const {
    const QRectF row(padding, padding, width() - 2 * padding, boxHeight);
    // The largest box of the tile's aspect that fits the row, centred in it. In a tile 216 wide
    // the row is 200 by 110: an aspect of 2 asks for 220 by 110 and is scaled to 200 by 100, with
    // its top at 13; an aspect of 0.5 gives 55 by 110.
    QSizeF fitted = QSizeF(tile_.aspect * boxHeight, boxHeight).scaled(row.size(), Qt::KeepAspectRatio);
    return QRectF(row.center() - QPointF(fitted.width() / 2, fitted.height() / 2), fitted);
}

void ExportPresetTile::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor accent = palette().color(QPalette::Highlight);
    // Half of the 2-pixel outline falls outside the path, so an inset of 1 keeps it within the
    // tile.
    const QRectF whole = QRectF(rect()).adjusted(1, 1, -1, -1);
    if (isOn()) {
        QColor fill = accent;
        fill.setAlphaF(0.08f);
        painter.setPen(QPen(accent, 2));
        painter.setBrush(fill);
        painter.drawRoundedRect(whole, 10, 10);
    }

    const QRectF box = previewRect();
    QColor quaternary = palette().color(QPalette::WindowText);
    quaternary.setAlphaF(0.1f);
    painter.setPen(Qt::NoPen);
    painter.setBrush(quaternary);
    painter.drawRoundedRect(box, 6, 6);
    if (!preview_.isNull()) {
        // The image is fitted again by its own size, as its shape may differ from the tile's
        // aspect; the box then shows at two sides.
        const QSizeF fitted = QSizeF(preview_.size()).scaled(box.size(), Qt::KeepAspectRatio);
        const QRectF target(box.center() - QPointF(fitted.width() / 2, fitted.height() / 2), fitted);
        QPainterPath clip;
        clip.addRoundedRect(target, 4, 4);
        // Saved and restored so that the rounded clip holds for the image alone.
        painter.save();
        painter.setClipPath(clip);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(target, preview_);
        painter.restore();
    } else {
        const int size = 28;
        const QPixmap symbol = exportui::symbol(tile_.symbol, kit::secondaryText(palette()), size);
        painter.drawPixmap(QPointF(box.center().x() - size / 2.0, box.center().y() - size / 2.0), symbol);
    }
}

void ExportPresetTile::mousePressEvent(QMouseEvent* event) {
    // Taken, so the release comes back here and flips the tick.
    if (event->button() == Qt::LeftButton)
        event->accept();
    else
        QWidget::mousePressEvent(event);
}

void ExportPresetTile::mouseReleaseEvent(QMouseEvent* event) {
    // A release outside the tile changes nothing, so a press can be called off by dragging away.
    // Going through toggle() raises the check box's signal and with it the callback.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        checkBox_->toggle();
    QWidget::mouseReleaseEvent(event);
}

}  // namespace clipmoor
