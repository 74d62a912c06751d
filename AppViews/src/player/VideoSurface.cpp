/*
 * Paints the latest video frame centred on black, scaled to fit with its proportions kept.
 */
#include "AppViews/player/VideoSurface.h"

#include <QImage>
#include <QPainter>

namespace clipmoor {

VideoSurface::VideoSurface(QWidget* parent) : QWidget(parent) {
    // Qt then skips clearing the background, so paintEvent() has to cover the whole widget, which
    // the black fill does.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMinimumSize(160, 90);
}

void VideoSurface::setFrame(std::shared_ptr<const Bitmap> frame) {
    // Compares pointers, not pixels: new content needs a new Bitmap to be painted.
    if (frame == frame_)
        return;
    frame_ = std::move(frame);
    update();
}

void VideoSurface::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    if (!frame_ || frame_->empty())
        return;
    // Bitmap's bytes are B, G, R, A premultiplied: ARGB32_Premultiplied on a little-endian machine.
    const QImage image(frame_->data(), frame_->width(), frame_->height(),
                       static_cast<qsizetype>(frame_->stride()), QImage::Format_ARGB32_Premultiplied);
    // A 1920 x 1080 frame in an 800 x 600 widget becomes 800 x 450, with 75 black rows above and
    // below.
    QSizeF fitted = QSizeF(image.size()).scaled(QSizeF(size()), Qt::KeepAspectRatio);
    const QRectF target(QPointF((width() - fitted.width()) / 2, (height() - fitted.height()) / 2), fitted);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, image);
}

}  // namespace clipmoor
