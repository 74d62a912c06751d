/*
 * Paints each take as a card: a box with its frame, then a title line and a subtitle line with an
 * optional badge. For each row, paint() takes the item from the model, asks for its frame, and
 * layers three cached pictures: shadow, box and border. The text is drawn directly. When a frame
 * arrives, the model signals the row and the next paint gets a new cache key, so the placeholder
 * gives way without any explicit clearing. The box ratio and the gaps in cardHeight() and paint()
 * must stay in step, or text runs out of its cell.
 */
#include "AppViews/library/TakeCardDelegate.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include "AppModels/library/LibraryTexts.h"
#include "AppModels/text/DurationText.h"
#include "AppViews/kit/KitColors.h"
#include "AppViews/kit/KitIcons.h"
#include "AppViews/kit/KitPainting.h"
#include "AppViews/library/CardHover.h"
#include "AppViews/library/TakeListModel.h"
#include "RenderCore/Background.h"

namespace clipmoor {
namespace {

// An id that matches nothing falls back to the first background, so a take with an unknown id
// still gets one. This needs the list to hold at least one entry.
const Background& backgroundNamed(const std::string& id) {
    for (const auto& background : Background::all())
        if (background.id == id)
            return background;
    return Background::all().front();
}

// Hover looks are drawn at this many steps of the fade; a picture is kept for each.
constexpr int hoverLevels = 8;
// Room around the box for the shadow's widest stroke and its offset.
constexpr int shadowMargin = 8;

// Straight-line blend: lift 0 gives the resting value and 1 the hovered one. For instance, mix(4,
// 10, 0.5) is 7.
qreal mix(qreal rest, qreal hovered, qreal lift) {
    return rest + (hovered - rest) * lift;
}

// Alpha is blended along with the colours, so a faint resting colour also grows more solid as the
// lift rises.
QColor mix(const QColor& rest, const QColor& hovered, qreal lift) {
    return QColor::fromRgbF(static_cast<float>(mix(rest.redF(), hovered.redF(), lift)),
                            static_cast<float>(mix(rest.greenF(), hovered.greenF(), lift)),
                            static_cast<float>(mix(rest.blueF(), hovered.blueF(), lift)),
                            static_cast<float>(mix(rest.alphaF(), hovered.alphaF(), lift)));
}

QPixmap transparentPixmap(const QSizeF& size, qreal ratio) {
    // The size is in logical points and the pixmap in device pixels. The extra pixel each way
    // keeps rounding from cutting the last row or column: 240 by 150 at ratio 1.5 becomes 361 by
    // 226.
    QPixmap pixmap((size * ratio).toSize() + QSize(1, 1));
    // With the ratio set, painters on this pixmap work in logical points, so the drawing code
    // needs no scaling of its own.
    pixmap.setDevicePixelRatio(ratio);
    // A new pixmap has undefined contents, so it must be cleared before anything translucent is
    // drawn on it.
    pixmap.fill(Qt::transparent);
    return pixmap;
}

void drawShadow(QPainter& painter, const QRectF& box, qreal lift) {
    // A few widening strokes stand in for a blurred shadow: radius 4 at 0.05 resting, 10 at 0.12
    // hovered.
    const int radius = qRound(mix(4, 10, lift));
    const qreal strength = mix(0.05, 0.12, lift);
    painter.setBrush(Qt::NoBrush);
    // Runs from the outermost stroke inwards, each one stronger than the last. Hovered, with
    // radius 10 and strength 0.12, alpha goes from about 0.005 at step 10 to about 0.055 at step
    // 1.
    for (int step = radius; step > 0; --step) {
        QColor color(0, 0, 0);
        color.setAlphaF(static_cast<float>(strength * (1.0 - static_cast<qreal>(step) / (radius + 1)) / 2));
        painter.setPen(QPen(color, 1));
        // Each stroke lies step / 2 outside the box. The widest reaches 5 points, plus half a
        // point of pen and the offset of 2, so 7.5 below the box. That fits in shadowMargin; a
        // larger radius or offset needs a larger margin.
        painter.drawRoundedRect(
            box.translated(0, 2).adjusted(-step / 2.0, -step / 2.0, step / 2.0, step / 2.0), 10 + step / 2.0,
            10 + step / 2.0);
    }
}

}  // namespace

// The model is held by reference and must outlive the delegate.
TakeCardDelegate::TakeCardDelegate(const TakeListModel& model, QObject* parent)
    : QStyledItemDelegate(parent), model_(model) {}

// Adds up what paint() lays out from top to bottom: box, gap of 10, headline, gap of 4, callout,
// and 6 to spare. With a width of 240 and lines of 20 and 16, that is 150 + 10 + 20 + 4 + 16 + 6 =
// 206.
int TakeCardDelegate::cardHeight(const QFont& font) const {
    const QFontMetricsF headline(kit::styledFont(font, "headline", QFont::DemiBold));
    const QFontMetricsF callout(kit::styledFont(font, "callout"));
    return qRound(cardWidth_ / 1.6 + 10 + headline.height() + 4 + callout.height() + 6);
}

// The index is ignored: cards with the same font have the same size, whether or not they carry a
// badge.
QSize TakeCardDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const {
    return {cardWidth_, cardHeight(option.font)};
}

// Gives the box with its frame or placeholder and its length chip, without shadow or border, so
// that a hover fade never has to redraw it.
QPixmap TakeCardDelegate::boxPicture(const LibraryItem& item, const QModelIndex& index, const QSizeF& size,
                                     const QStyleOptionViewItem& option, qreal ratio) const {
    const QImage frame = index.data(TakeListModel::frameRole).value<QImage>();
    const bool styled = index.data(TakeListModel::styledRole).toBool();
    const QPalette& palette = option.palette;
    QColor faint = palette.color(QPalette::WindowText);
    faint.setAlphaF(0.06f);
    const QColor symbolColor = kit::tertiaryText(palette);
    const QFont chipFont = kit::styledFont(option.font, "caption", QFont::DemiBold);
    const QString chip = QString::fromStdString(durationText(item.log.renderedEstimateS * 1000, false));
    // The key stands for what the picture was drawn from. The image's cacheKey changes when
    // another frame arrives, and the colours and chip font follow the theme. Anything new that
    // changes the drawing belongs here too, or an old picture would keep showing.
    const QString key = QStringLiteral("%1|%2|%3|%4x%5@%6|%7|%8|%9")
                            .arg(QString::fromStdString(item.log.takeId))
                            .arg(frame.cacheKey())
                            .arg(styled ? 1 : 0)
                            .arg(size.width())
                            .arg(size.height())
                            .arg(ratio)
                            .arg(faint.rgba())
                            .arg(symbolColor.rgba())
                            .arg(QString::fromStdString(item.background) + QLatin1Char('|') + chip +
                                 QLatin1Char('|') + chipFont.key());
    // The cache owns the pixmap and may delete it at a later insert, so a copy is returned instead
    // of the pointer. Copies share their pixels and cost little.
    if (const QPixmap* kept = pictures_.object(key))
        return *kept;

    QPixmap picture = transparentPixmap(size, ratio);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF box(QPointF(0, 0), size);
    QPainterPath clip;
    clip.addRoundedRect(box, 10, 10);
    // This clip stays on for the whole picture and gives the frame and the background their
    // rounded corners.
    painter.setClipPath(clip);
    painter.fillRect(box, faint);
    const bool macos = item.log.target.kind == TargetKind::macos;
    if (!frame.isNull() && styled) {
        // A styled frame covers the whole box and the clip cuts what sticks out. A frame of 1080
        // by 1920 in a box of 240 by 150 becomes 240 by about 427, centred, so only its middle
        // shows.
        const QSizeF filled = QSizeF(frame.size()).scaled(box.size(), Qt::KeepAspectRatioByExpanding);
        painter.drawImage(QRectF(box.center().x() - filled.width() / 2,
                                 box.center().y() - filled.height() / 2, filled.width(), filled.height()),
                          frame);
    } else if (!frame.isNull()) {
        kit::paintBackground(painter, box, backgroundNamed(item.background));
        // An unstyled frame is fitted whole inside these margins, with the background around it. A
        // box of 240 by 150 leaves 204 by 122, where a frame of 1920 by 1080 becomes 204 by
        // 114.75.
        const QRectF inner = box.adjusted(18, 14, -18, -14);
        const QSizeF fitted = QSizeF(frame.size()).scaled(inner.size(), Qt::KeepAspectRatio);
        const QRectF target(inner.center().x() - fitted.width() / 2, inner.center().y() - fitted.height() / 2,
                            fitted.width(), fitted.height());
        const qreal corner = macos ? 4 : 8;
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0, 0, 0, 40));
        // Drawn before the frame and 3 points lower, so an opaque frame leaves just the lower edge
        // showing as a shadow.
        painter.drawRoundedRect(target.translated(0, 3), corner, corner);
        QPainterPath rounded;
        rounded.addRoundedRect(target, corner, corner);
        painter.save();
        // Intersecting keeps the box's own clip in force. The save and restore around it matter:
        // without them the chip below would be clipped to the frame.
        painter.setClipPath(rounded, Qt::IntersectClip);
        painter.drawImage(target, frame);
        painter.restore();
    } else {
        // With no image, either because none has arrived or because loading failed, a symbol for
        // the kind of target takes the middle of the box.
        const int side = 28;
        const QRectF symbol(box.center().x() - side / 2.0, box.center().y() - side / 2.0, side, side);
        painter.drawPixmap(symbol.toRect(),
                           kit::symbolPixmap(macos ? "macwindow" : "iphone", symbolColor, side, ratio));
    }
    // The length chip, bottom right: a dark frosted capsule reads over any frame.
    const QFontMetricsF chipMetrics(chipFont);
    // Leaves 6 points on either side of the text and 2 above and below. Half the height as corner
    // radius then makes the ends round.
    const QSizeF chipSize(chipMetrics.horizontalAdvance(chip) + 12, chipMetrics.height() + 4);
    const QRectF chipRect(box.right() - 8 - chipSize.width(), box.bottom() - 8 - chipSize.height(),
                          chipSize.width(), chipSize.height());
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 0, 0, 140));
    painter.drawRoundedRect(chipRect, chipRect.height() / 2, chipRect.height() / 2);
    painter.setFont(chipFont);
    painter.setPen(Qt::white);
    painter.drawText(chipRect, Qt::AlignCenter, chip);
    // The painter must let go of the picture before it is copied into the cache and returned.
    painter.end();
    // The cost is roughly kibibytes, at 4 bytes per device pixel: 361 by 226 pixels count as 318.
    // The cache takes ownership and may drop an entry that is too large at once, so the local
    // picture is returned, not the cached one.
    pictures_.insert(key, new QPixmap(picture), std::max(1, picture.width() * picture.height() / 256));
    return picture;
}

// Gives the shadow or the border for one step of the fade. No take is part of the key, so cards of
// equal size share these pictures.
QPixmap TakeCardDelegate::hoverPicture(bool shadow, const QSizeF& size, int level, const QPalette& palette,
                                       qreal ratio) const {
    const qreal lift = static_cast<qreal>(level) / hoverLevels;
    const QColor rest = [&] {
        QColor color = kit::tertiaryText(palette);
        color.setAlphaF(0.25f);
        return color;
    }();
    const QColor border = mix(rest, palette.color(QPalette::Highlight), lift);
    // The shadow is black whatever the palette, so its colour slot is a fixed 0. The border's
    // colour is included, and a theme change gets a fresh picture.
    const QString key = QStringLiteral("%1|%2x%3@%4|%5|%6")
                            .arg(shadow ? QStringLiteral("shadow") : QStringLiteral("border"))
                            .arg(size.width())
                            .arg(size.height())
                            .arg(ratio)
                            .arg(level)
                            .arg(shadow ? 0 : border.rgba());
    if (const QPixmap* kept = decorations_.object(key))
        return *kept;
    QPixmap picture;
    if (shadow) {
        // The pixmap is larger than the box by the margin on each side, so the caller has to draw
        // it that much further up and left.
        picture = transparentPixmap(size + QSizeF(2 * shadowMargin, 2 * shadowMargin), ratio);
        QPainter painter(&picture);
        painter.setRenderHint(QPainter::Antialiasing);
        drawShadow(painter, QRectF(QPointF(shadowMargin, shadowMargin), size), lift);
    } else {
        picture = transparentPixmap(size, ratio);
        QPainter painter(&picture);
        painter.setRenderHint(QPainter::Antialiasing);
        // Stroked inside the box's edge: 1 point resting, 2 hovered.
        const qreal width = mix(1, 2, lift);
        painter.setPen(QPen(border, width));
        painter.setBrush(Qt::NoBrush);
        // A pen is centred on its path, so insetting by half its width puts the outer edge on the
        // box's edge. At width 2 the inset is 1.
        painter.drawRoundedRect(
            QRectF(QPointF(0, 0), size).adjusted(width / 2, width / 2, -width / 2, -width / 2), 10, 10);
    }
    decorations_.insert(key, new QPixmap(picture), std::max(1, picture.width() * picture.height() / 256));
    return picture;
}

void TakeCardDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                             const QModelIndex& index) const {
    const LibraryItem* item = model_.itemAt(index.row());
    if (!item)
        return;
    // Asking from here means that frames load just for rows that get painted. Repeated paints are
    // cheap, since the model ignores a row it has already asked for.
    model_.requestFrame(index.row());
    const QPalette& palette = option.palette;
    // Without a hover helper the card jumps between 0 and 1 instead of fading.
    const qreal lift = hover_ ? hover_->amount(item->log.takeId)
                              : (option.state.testFlag(QStyle::State_MouseOver) ? 1.0 : 0.0);
    // Rounding to a step limits how many pictures a fade needs: a lift of 0.3 gives 2.4, so level
    // 2.
    const int level = qRound(lift * hoverLevels);
    const QRectF cell = QRectF(option.rect);
    const QRectF box(cell.left(), cell.top(), cell.width(), cell.width() / 1.6);

    // The card's pictures are kept: drawn afresh, the smooth scaling, rounded clips and shadow strokes
    // cost most of a scrolled frame.
    painter->save();
    // Taken from the device being painted, so a screen with another scale gets pictures of its own
    // and stays sharp.
    const qreal ratio = painter->device()->devicePixelRatioF();
    // The order matters: the shadow goes under the box, and the border comes last so that the
    // frame can't cover it.
    painter->drawPixmap(box.topLeft() - QPointF(shadowMargin, shadowMargin),
                        hoverPicture(true, box.size(), level, palette, ratio));
    painter->drawPixmap(box.topLeft(), boxPicture(*item, index, box.size(), option, ratio));
    painter->drawPixmap(box.topLeft(), hoverPicture(false, box.size(), level, palette, ratio));
    painter->setRenderHint(QPainter::Antialiasing);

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
        // The taller of badge and text sets the line height, and the badge is centred in it.
        const qreal lineHeight = std::max(calloutMetrics.height(), size.height());
        kit::paintBadge(*painter,
                        QRectF(textLeft + textWidth - size.width(), y + (lineHeight - size.height()) / 2,
                               size.width(), size.height()),
                        *badge, palette, badgeFont);
        // Keeps the subtitle clear of the badge. With a text width of 236 and a badge of 60, 166
        // is left. In a very narrow cell this can fall below zero, hence the floor of 0 on the
        // rectangle below.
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
