#pragma once
// The kit's pieces as painting functions, shared by its widgets and by the painted take cards of
// the library grid (which draw many cards without a widget each).

#include <QPainter>
#include <QPalette>
#include <QRectF>
#include <QSizeF>

#include "AppModels/library/LibraryTexts.h"
#include "RenderCore/Background.h"

namespace clipmoor::kit {

// A capsule tinted with the tone's colour, the symbol and the text in its readable shade.
QSizeF badgeSize(const TakeBadge& badge, const QFont& font);
void paintBadge(QPainter& painter, const QRectF& rect, const TakeBadge& badge, const QPalette& palette,
                const QFont& font);

// A filled circle with a faint inner outline.
void paintStatusDot(QPainter& painter, const QRectF& rect, const QColor& color);

// A rounded panel with a hairline border, as behind the copy field and the live banner.
void paintPanel(QPainter& painter, const QRectF& rect, qreal radius, const QColor& fill, const QColor& line);

// The render background as a swatch filling `rect`.
void paintBackground(QPainter& painter, const QRectF& rect, const Background& background);

// The font of a text style: "caption", "callout", "headline", "title2", at a weight.
QFont styledFont(const QFont& base, const char* style, int weight = QFont::Normal);

}  // namespace clipmoor::kit
