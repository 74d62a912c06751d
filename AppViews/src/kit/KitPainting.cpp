/*
 * Free functions that draw badges, dots, panels and backgrounds with a painter the caller
 * supplies. Each paint function wraps its work in save and restore, so the pens, brushes, fonts
 * and hints it sets don't leak into later drawing. Badges take two steps that must agree:
 * badgeSize measures the room for a font, and paintBadge lays out the symbol and text in that room
 * with the same constants.
 */
#include "AppViews/kit/KitPainting.h"

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainterPath>
#include <QRadialGradient>
#include <cstring>
#include <variant>

#include "AppViews/kit/KitColors.h"
#include "AppViews/kit/KitIcons.h"

namespace clipmoor::kit {
namespace {

constexpr qreal badgeInsetX = 7;
constexpr qreal badgeInsetY = 2.5;
constexpr qreal badgeGap = 4;

// Channels are fractions from 0 to 1, as fromRgbF takes them, not 0 to 255.
QColor colorOf(const RGBA& rgba) {
    return QColor::fromRgbF(static_cast<float>(rgba.red), static_cast<float>(rgba.green),
                            static_cast<float>(rgba.blue), static_cast<float>(rgba.alpha));
}

}  // namespace

// Scales the base font by a named style; a name not listed keeps the body size. With a 10 point
// base, "caption" gives 8.5 and "title2" gives 16. The style is compared with strcmp, so it must
// not be null.
QFont styledFont(const QFont& base, const char* style, int weight) {
    QFont font = base;
    // pointSizeF is -1 for a font sized in pixels, and setPointSizeF needs a positive size, hence
    // the fallback of 10.
    const qreal body = base.pointSizeF() > 0 ? base.pointSizeF() : 10;
    qreal size = body;
    if (std::strcmp(style, "caption") == 0)
        size = body * 0.85;
    else if (std::strcmp(style, "callout") == 0)
        size = body * 0.95;
    else if (std::strcmp(style, "headline") == 0)
        size = body * 1.05;
    else if (std::strcmp(style, "title2") == 0)
        size = body * 1.6;
    font.setPointSizeF(size);
    font.setWeight(static_cast<QFont::Weight>(weight));
    return font;
}

// Width is inset, symbol, gap, text, inset. With a font height of 20 and text 40 wide that is 7 +
// 18 + 4 + 40 + 7 = 76, and the height is 20 + 5 = 25.
QSizeF badgeSize(const TakeBadge& badge, const QFont& font) {
    const QFontMetricsF metrics(font);
    const qreal icon = metrics.height() * 0.9;
    return {badgeInsetX * 2 + icon + badgeGap + metrics.horizontalAdvance(QString::fromStdString(badge.text)),
            badgeInsetY * 2 + metrics.height()};
}

void paintBadge(QPainter& painter, const QRectF& rect, const TakeBadge& badge, const QPalette& palette,
                const QFont& font) {
    const QColor color = badgeInk(badge.tone, palette);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(badgeFill(badge.tone, palette));
    // A radius of half the height rounds the ends into full semicircles, making a pill.
    painter.drawRoundedRect(rect, rect.height() / 2, rect.height() / 2);
    const QFontMetricsF metrics(font);
    // The same 0.9 factor as in badgeSize: change one without the other and the text no longer
    // fits the measured width.
    const qreal icon = metrics.height() * 0.9;
    const QRectF iconRect(rect.left() + badgeInsetX, rect.center().y() - icon / 2, icon, icon);
    painter.drawPixmap(iconRect.toRect(), symbolPixmap(badge.symbol, color, qRound(icon),
                                                       painter.device()->devicePixelRatioF()));
    painter.setFont(font);
    painter.setPen(color);
    // The text may run to the right edge, over the right inset, which leaves slack for rounding
    // before the last letter is cut.
    const QRectF textRect(iconRect.right() + badgeGap, rect.top(), rect.right() - iconRect.right() - badgeGap,
                          rect.height());
    painter.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft, QString::fromStdString(badge.text));
    painter.restore();
}

void paintStatusDot(QPainter& painter, const QRectF& rect, const QColor& color) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawEllipse(rect);
    painter.setBrush(Qt::NoBrush);
    // A faint ring, black at 20 of 255, keeps the edge visible when the dot's colour is close to
    // what lies behind it.
    painter.setPen(QPen(QColor(0, 0, 0, 20), 1));
    painter.drawEllipse(rect.adjusted(0.5, 0.5, -0.5, -0.5));
    painter.restore();
}

void paintPanel(QPainter& painter, const QRectF& rect, qreal radius, const QColor& fill, const QColor& line) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(line, 1));
    painter.setBrush(fill);
    // A pen 1 wide straddles its path, so moving in by half a unit keeps the whole line inside the
    // rectangle and on whole pixels at a ratio of 1.
    painter.drawRoundedRect(rect.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    painter.restore();
}

void paintBackground(QPainter& painter, const QRectF& rect, const Background& background) {
    painter.save();
    std::visit(
        [&](const auto& kind) {
            using Kind = std::decay_t<decltype(kind)>;
            if constexpr (std::is_same_v<Kind, Background::Linear>) {
                QLinearGradient gradient(rect.topLeft(), rect.bottomLeft());
                gradient.setColorAt(0, colorOf(kind.top));
                gradient.setColorAt(1, colorOf(kind.bottom));
                painter.fillRect(rect, gradient);
            } else if constexpr (std::is_same_v<Kind, Background::Radial>) {
                // The radius is a fixed 40 whatever the rectangle's size; past it the gradient
                // goes on in the outer colour.
                QRadialGradient gradient(rect.center(), 40);
                gradient.setColorAt(0, colorOf(kind.inner));
                gradient.setColorAt(1, colorOf(kind.outer));
                painter.fillRect(rect, gradient);
            } else if constexpr (std::is_same_v<Kind, Background::Solid>) {
                painter.fillRect(rect, colorOf(kind.color));
            } else {
                QLinearGradient gradient(rect.topLeft(), rect.bottomRight());
                gradient.setColorAt(0, QColor::fromRgbF(0.56f, 0.56f, 0.58f, 0.6f));
                gradient.setColorAt(1, QColor::fromRgbF(0.56f, 0.56f, 0.58f, 0.25f));
                painter.fillRect(rect, gradient);
                // The symbol's side is a third of the shorter edge, cut to a whole number: 90 by
                // 60 gives 20. Below 3 it becomes 0 and no symbol is drawn.
                const int side = static_cast<int>(std::min(rect.width(), rect.height()) / 3);
                if (side > 0) {
                    const QRectF symbol(rect.center().x() - side / 2.0, rect.center().y() - side / 2.0, side,
                                        side);
                    painter.drawPixmap(symbol.toRect(),
                                       symbolPixmap("drop.halffull", QColor::fromRgbF(1, 1, 1, 0.9f), side,
                                                    painter.device()->devicePixelRatioF()));
                }
            }
        },
        background.kind);
    painter.restore();
}

}  // namespace clipmoor::kit
