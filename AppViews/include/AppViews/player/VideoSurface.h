#pragma once
// Paints the player's current picture, fitted into the widget with its shape kept (black around
// it). The picture's premultiplied BGRA bytes are painted as a QImage over the same memory: no
// copy, the shared bitmap kept alive while the widget shows it.

#include <QWidget>
#include <memory>

#include "MediaIO/Bitmap.h"

namespace clipmoor {

class VideoSurface final : public QWidget {
  public:
    explicit VideoSurface(QWidget* parent = nullptr);

    void setFrame(std::shared_ptr<const Bitmap> frame);
    const std::shared_ptr<const Bitmap>& frame() const { return frame_; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    std::shared_ptr<const Bitmap> frame_;
};

}  // namespace clipmoor
