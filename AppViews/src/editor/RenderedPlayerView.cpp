/*
 * Shows the current frame of a player in a surface with rounded corners and reports left clicks
 * through a callback. The player's observer leads to showFrame, which passes a changed frame on to
 * the surface.
 */
#include "AppViews/editor/RenderedPlayerView.h"

#include <QMouseEvent>
#include <QPainterPath>
#include <QRegion>
#include <QVBoxLayout>

#include "AppModels/player/MediaPlayer.h"
#include "AppViews/player/VideoSurface.h"

namespace clipmoor {
namespace {

constexpr qreal cornerRadius = 8;

}  // namespace

RenderedPlayerView::RenderedPlayerView(Player& player, QWidget* parent)
    : QWidget(parent), player_(nullptr), surface_(new VideoSurface(this)) {
    setAccessibleName(QStringLiteral("Preview"));
    setAccessibleDescription(QStringLiteral("Plays or pauses the rendered demo"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(surface_);
    // The surface passes clicks up to this view.
    surface_->setAttribute(Qt::WA_TransparentForMouseEvents);
    // Last, because it shows a frame at once and needs the surface. player_ starts as null, so the
    // check for an unchanged player lets this first call through.
    setPlayer(player);
}

void RenderedPlayerView::setPlayer(Player& player) {
    if (player_ == &player)
        return;
    player_ = &player;
    subscription_ = player_->observe([this] { showFrame(); });
    showFrame();
}

void RenderedPlayerView::showFrame() {
    // Only the real player decodes pictures; a test's fake player shows black.
    const auto* media = dynamic_cast<const MediaPlayer*>(player_);
    // A player of another type has no frames to give, so the surface gets a null one.
    const std::shared_ptr<const Bitmap> frame = media ? media->frame() : nullptr;
    // Compares pointers, not pixels: a notification that brings no new frame costs no repaint.
    if (frame != surface_->frame())
        surface_->setFrame(frame);
}

void RenderedPlayerView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    QPainterPath rounded;
    rounded.addRoundedRect(QRectF(rect()), cornerRadius, cornerRadius);
    // The mask clips the child surface as well, which painting rounded corners here would not do.
    // It depends on the size, so it is rebuilt at each resize.
    setMask(QRegion(rounded.toFillPolygon().toPolygon()));
}

void RenderedPlayerView::mouseReleaseEvent(QMouseEvent* event) {
    // The release has to fall inside the view, so dragging out before letting go cancels the
    // click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onClick_)
        onClick_();
    QWidget::mouseReleaseEvent(event);
}

}  // namespace clipmoor
