#include "AppViews/library/TakeCardDelegate.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include "AppModels/library/LibraryTexts.h"
#include "AppModels/text/DurationText.h"
#include "AppViews/kit/KitColors.h"
#include "AppViews/kit/KitIcons.h"
#include "AppViews/kit/KitPainting.h"
#include "AppViews/library/TakeListModel.h"
#include "RenderCore/Background.h"

namespace clipmoor {
namespace {

const Background& backgroundNamed(const std::string& id) {
    for (const auto& background : Background::all())
        if (background.id == id)
            return background;
    return Background::all().front();
}

void drawShadow(QPainter& painter, const QRectF& box, bool hovering) {
    // A few widening strokes stand in for a blurred shadow.
    const int radius = hovering ? 10 : 4;
    const qreal strength = hovering ? 0.12 : 0.05;
    painter.setBrush(Qt::NoBrush);
    for (int step = radius; step > 0; --step) {
        QColor color(0, 0, 0);
        color.setAlphaF(static_cast<float>(strength * (1.0 - static_cast<qreal>(step) / (radius + 1)) / 2));
        painter.setPen(QPen(color, 1));
        painter.drawRoundedRect(
            box.translated(0, 2).adjusted(-step / 2.0, -step / 2.0, step / 2.0, step / 2.0), 10 + step / 2.0,
            10 + step / 2.0);
    }
}

}  // namespace

TakeCardDelegate::TakeCardDelegate(const TakeListModel& model, QObject* parent)
    : QStyledItemDelegate(parent), model_(model) {}

int TakeCardDelegate::cardHeight(const QFont& font) const {
    const QFontMetricsF headline(kit::styledFont(font, "headline", QFont::DemiBold));
    const QFontMetricsF callout(kit::styledFont(font, "callout"));
    return qRound(cardWidth_ / 1.6 + 10 + headline.height() + 4 + callout.height() + 6);
}

QSize TakeCardDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const {
    return {cardWidth_, cardHeight(option.font)};
}

void TakeCardDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                             const QModelIndex& index) const {
    const LibraryItem* item = model_.itemAt(index.row());
    if (!item)
        return;
    model_.requestFrame(index.row());
    const QPalette& palette = option.palette;
    const bool hovering = option.state.testFlag(QStyle::State_MouseOver);
    const QRectF cell = QRectF(option.rect);
    const QRectF box(cell.left(), cell.top(), cell.width(), cell.width() / 1.6);

    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    drawShadow(*painter, box, hovering);

    QPainterPath clip;
    clip.addRoundedRect(box, 10, 10);
    painter->save();
    painter->setClipPath(clip);
    QColor faint = palette.color(QPalette::WindowText);
    faint.setAlphaF(0.06f);
    painter->fillRect(box, faint);
    const QImage frame = index.data(TakeListModel::frameRole).value<QImage>();
    const bool macos = item->log.target.kind == TargetKind::macos;
    if (!frame.isNull() && index.data(TakeListModel::styledRole).toBool()) {
        const QSizeF filled = QSizeF(frame.size()).scaled(box.size(), Qt::KeepAspectRatioByExpanding);
        painter->drawImage(QRectF(box.center().x() - filled.width() / 2,
                                  box.center().y() - filled.height() / 2, filled.width(), filled.height()),
                           frame);
    } else if (!frame.isNull()) {
        kit::paintBackground(*painter, box, backgroundNamed(item->background));
        const QRectF inner = box.adjusted(18, 14, -18, -14);
        const QSizeF fitted = QSizeF(frame.size()).scaled(inner.size(), Qt::KeepAspectRatio);
        const QRectF target(inner.center().x() - fitted.width() / 2, inner.center().y() - fitted.height() / 2,
                            fitted.width(), fitted.height());
        const qreal corner = macos ? 4 : 8;
        painter->setPen(Qt::NoPen);
        painter->setBrush(QColor(0, 0, 0, 40));
        painter->drawRoundedRect(target.translated(0, 3), corner, corner);
        QPainterPath rounded;
        rounded.addRoundedRect(target, corner, corner);
        painter->save();
        painter->setClipPath(rounded, Qt::IntersectClip);
        painter->drawImage(target, frame);
        painter->restore();
    } else {
        const int side = 28;
        const QRectF symbol(box.center().x() - side / 2.0, box.center().y() - side / 2.0, side, side);
        painter->drawPixmap(symbol.toRect(),
                            kit::symbolPixmap(macos ? "macwindow" : "iphone", kit::tertiaryText(palette),
                                              side, painter->device()->devicePixelRatioF()));
    }
    // The length chip, bottom right.
    const QFont chipFont = kit::styledFont(option.font, "caption", QFont::DemiBold);
    const QString chip = QString::fromStdString(durationText(item->log.renderedEstimateS * 1000, false));
    const QFontMetricsF chipMetrics(chipFont);
    const QSizeF chipSize(chipMetrics.horizontalAdvance(chip) + 12, chipMetrics.height() + 4);
    const QRectF chipRect(box.right() - 8 - chipSize.width(), box.bottom() - 8 - chipSize.height(),
                          chipSize.width(), chipSize.height());
    // A dark frosted capsule reads over any frame.
    painter->setPen(Qt::NoPen);
    painter->setBrush(QColor(0, 0, 0, 140));
    painter->drawRoundedRect(chipRect, chipRect.height() / 2, chipRect.height() / 2);
    painter->setFont(chipFont);
    painter->setPen(Qt::white);
    painter->drawText(chipRect, Qt::AlignCenter, chip);
    painter->restore();

    QColor border = hovering ? palette.color(QPalette::Highlight) : kit::tertiaryText(palette);
    if (!hovering)
        border.setAlphaF(0.25f);
    const qreal width = hovering ? 2 : 1;
    painter->setPen(QPen(border, width));
    painter->setBrush(Qt::NoBrush);
    painter->drawRoundedRect(box.adjusted(width / 2, width / 2, -width / 2, -width / 2), 10, 10);

    // The text block.
    const QFont headline = kit::styledFont(option.font, "headline", QFont::DemiBold);
    const QFont callout = kit::styledFont(option.font, "callout");
    const QFontMetricsF headlineMetrics(headline);
    const QFontMetricsF calloutMetrics(callout);
    const qreal textLeft = cell.left() + 2;
    const qreal textWidth = cell.width() - 4;
    qreal y = box.bottom() + 10;
    painter->setFont(headline);
    painter->setPen(palette.color(QPalette::WindowText));
    painter->drawText(
        QRectF(textLeft, y, textWidth, headlineMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
        headlineMetrics.elidedText(QString::fromStdString(item->log.title), Qt::ElideRight, textWidth));
    y += headlineMetrics.height() + 4;
    qreal subtitleWidth = textWidth;
    const QFont badgeFont = kit::styledFont(option.font, "caption", QFont::Medium);
    if (const auto badge = takeBadge(*item)) {
        const QSizeF size = kit::badgeSize(*badge, badgeFont);
        const qreal lineHeight = std::max(calloutMetrics.height(), size.height());
        kit::paintBadge(*painter,
                        QRectF(textLeft + textWidth - size.width(), y + (lineHeight - size.height()) / 2,
                               size.width(), size.height()),
                        *badge, palette, badgeFont);
        subtitleWidth -= size.width() + 6 + 4;
    }
    painter->setFont(callout);
    painter->setPen(kit::secondaryText(palette));
    const QString subtitle = QString::fromStdString(takeSubtitle(*item, model_.showProject(), model_.now()));
    painter->drawText(QRectF(textLeft, y, std::max<qreal>(0, subtitleWidth), calloutMetrics.height() + 2),
                      Qt::AlignLeft | Qt::AlignVCenter,
                      calloutMetrics.elidedText(subtitle, Qt::ElideRight, subtitleWidth));
    painter->restore();
}

}  // namespace clipmoor
