/*
 * Stacks three layers in one area: the rendered player, a busy indicator and an error card. The
 * model's observer calls refresh, which picks the visible layers from the plan and the error and
 * then has placeLayers set their geometry. No layout manages the three, so a resize also goes
 * through placeLayers. Clicks on the player and on the retry button go straight to the model, and
 * their effects come back through the observer.
 */
#include "AppViews/editor/PreviewCanvas.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

#include "AppViews/editor/RenderedPlayerView.h"
#include "AppViews/kit/KitColors.h"
#include "AppViews/kit/KitIcons.h"
#include "AppViews/kit/KitPainting.h"
#include "AppViews/kit/KitTint.h"

namespace clipmoor {
namespace {

// The side padding applies left and right; the top padding has no counterpart at the bottom.
constexpr int sidePadding = 28;
constexpr int topPadding = 22;
constexpr int cardMaxWidth = 460;

// The box is sized from its layout's size hint when placeLayers centres it.
QWidget* makeProgress(QWidget* parent) {
    auto* box = new QWidget(parent);
    auto* column = new QVBoxLayout(box);
    auto* bar = new QProgressBar(box);
    bar->setRange(0, 0);  // busy: no share to show
    bar->setTextVisible(false);
    bar->setFixedWidth(120);
    column->addWidget(bar, 0, Qt::AlignHCenter);
    auto* label = new QLabel(QStringLiteral("Rendering preview\u2026"), box);
    label->setAlignment(Qt::AlignCenter);
    column->addWidget(label);
    box->setAccessibleName(label->text());
    return box;
}

}  // namespace

PreviewCanvas::PreviewCanvas(ReviewModel& model, QWidget* parent)
    : QWidget(parent),
      model_(model),
      player_(new RenderedPlayerView(model.player(), this)),
      progress_(makeProgress(this)),
      errorCard_(new QWidget(this)),
      errorMessage_(new QLabel(errorCard_)),
      tryAgain_(new QPushButton(QStringLiteral("Try Again"), errorCard_)) {
    setMinimumHeight(260);
    player_->setOnClick([this] { model_.togglePlay(); });

    errorCard_->setObjectName(QStringLiteral("errorCard"));
    // A plain QWidget with a style sheet needs this attribute to have its background painted.
    errorCard_->setAttribute(Qt::WA_StyledBackground);
    // The object name in the selector keeps the rule to the card, so that its labels and button do
    // not get the same background and corners.
    errorCard_->setStyleSheet(
        QStringLiteral("#errorCard { background: palette(base); border-radius: 12px; }"));
    auto* card = new QVBoxLayout(errorCard_);
    card->setContentsMargins(24, 20, 24, 20);
    auto* symbol = new QLabel(errorCard_);
    kit::showSymbol(symbol, "exclamationmark.triangle.fill", kit::secondaryText, 36);
    symbol->setAlignment(Qt::AlignCenter);
    card->addWidget(symbol);
    auto* title = new QLabel(QStringLiteral("The preview could not be rendered"), errorCard_);
    title->setFont(kit::styledFont(font(), "title3", QFont::DemiBold));
    title->setAlignment(Qt::AlignCenter);
    card->addWidget(title);
    // The message may quote a file name or a tool's words: plain text.
    errorMessage_->setTextFormat(Qt::PlainText);
    errorMessage_->setWordWrap(true);
    errorMessage_->setAlignment(Qt::AlignCenter);
    card->addWidget(errorMessage_);
    card->addWidget(tryAgain_, 0, Qt::AlignHCenter);
    errorCard_->setAccessibleName(title->text());
    QObject::connect(tryAgain_, &QPushButton::clicked, this, [this] { model_.retry(); });

    // The direct call after subscribing sets the starting state without waiting for the model to
    // report a change.
    subscription_ = model_.observe([this] { refresh(); });
    refresh();
}

// Both sides have to be positive, which also keeps the division away from zero. A plan of 1920 by
// 1080 gives about 1.78; with no usable plan, 16:9 stands in.
double PreviewCanvas::aspectRatio() const {
    const auto& plan = model_.plan();
    if (plan && plan->output.width > 0 && plan->output.height > 0)
        return static_cast<double>(plan->output.width) / static_cast<double>(plan->output.height);
    return 16.0 / 9.0;
}

void PreviewCanvas::refresh() {
    // Told of every playhead tick while playing: only a new plan or error changes the layers.
    if (model_.plan() == shownPlan_ && model_.error() == shownError_ && !firstRefresh_)
        return;
    firstRefresh_ = false;
    shownPlan_ = model_.plan();
    shownError_ = model_.error();
    const bool hasPlan = shownPlan_ != nullptr;
    const bool hasError = shownError_.has_value();
    player_->setVisible(hasPlan);
    // The busy layer needs both to be absent. With a plan and an error together, the player and
    // the error card are both shown.
    progress_->setVisible(!hasPlan && !hasError);
    errorCard_->setVisible(hasError);
    errorMessage_->setText(hasError ? QString::fromStdString(*shownError_) : QString());
    // Comes after the message is set, because the card's height depends on how that text wraps.
    placeLayers();
}

void PreviewCanvas::placeLayers() {
    const QRect area = rect().adjusted(sidePadding, topPadding, -sidePadding, 0);
    if (area.width() <= 0 || area.height() <= 0)
        return;
    // Fit, never crop: the largest rectangle of the plan's shape inside the area, centred.
    const double ratio = aspectRatio();
    // Tries the full width first and falls back to the full height. At 16:9, an area of 600 by 378
    // gives 600 by 337; in an area of 600 by 300 that height is too much, so the result is 533 by
    // 300.
    QSize fitted(area.width(), static_cast<int>(area.width() / ratio));
    if (fitted.height() > area.height())
        fitted = QSize(static_cast<int>(area.height() * ratio), area.height());
    const QRect frame(area.center() - QPoint(fitted.width() / 2, fitted.height() / 2), fitted);
    // The shadow is painted by this widget outside the player's rectangle, so moving the player
    // calls for a repaint here too.
    if (player_->geometry() != frame) {
        player_->setGeometry(frame);
        update();
    }
    const QSize progressSize = progress_->sizeHint();
    progress_->setGeometry(
        QRect(area.center() - QPoint(progressSize.width() / 2, progressSize.height() / 2), progressSize));
    const int cardWidth = std::min(cardMaxWidth, area.width());
    // heightForWidth accounts for the wrapped message at this card width, and is not positive when
    // no such height is known; the size hint is used then. A long message is capped at the height
    // of the area.
    const int cardHeight =
        std::min(errorCard_->heightForWidth(cardWidth) > 0 ? errorCard_->heightForWidth(cardWidth)
                                                           : errorCard_->sizeHint().height(),
                 area.height());
    errorCard_->setGeometry(
        QRect(area.center() - QPoint(cardWidth / 2, cardHeight / 2), QSize(cardWidth, cardHeight)));
}

void PreviewCanvas::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeLayers();
}

void PreviewCanvas::paintEvent(QPaintEvent*) {
    // The shadow belongs to the player, so nothing is painted while only the other layers show.
    if (!player_->isVisible())
        return;
    // A soft shadow under the player, 6 points down: a few widening translucent rounded rectangles.
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const QRectF frame = QRectF(player_->geometry()).translated(0, 6);
    constexpr int rings = 7;
    // Drawn from the widest ring, 14 pixels out, to the narrowest, 2 pixels out. The rings
    // overlap, so the shade is darkest near the player and fades outwards.
    for (int ring = rings; ring >= 1; --ring) {
        const qreal spread = ring * 2.0;
        // Shares an opacity of 0.18 among the rings: 0.18 * 255 / 7 is about 6.6, cut to an alpha
        // of 6 for each.
        painter.setBrush(QColor(0, 0, 0, static_cast<int>(0.18 * 255 / rings)));
        // The radius grows with the spread, so the corners stay concentric with a base radius of
        // 8.
        painter.drawRoundedRect(frame.adjusted(-spread, -spread, spread, spread), 8 + spread, 8 + spread);
    }
}

}  // namespace clipmoor
