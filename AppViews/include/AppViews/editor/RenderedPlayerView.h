#pragma once
// The editor's player shown without controls of its own: the current picture fitted with its shape
// kept, clipped to rounded corners. A click on it is the canvas's to handle (play or pause).

#include <QWidget>
#include <functional>

#include "AppModels/player/Player.h"
#include "DemoCore/time/Observers.h"

namespace clipmoor {

class VideoSurface;

class RenderedPlayerView final : public QWidget {
  public:
    explicit RenderedPlayerView(Player& player, QWidget* parent = nullptr);

    // Shows another player; the same one again changes nothing.
    void setPlayer(Player& player);
    Player& player() const { return *player_; }
    VideoSurface* surface() const { return surface_; }
    // Called on a click released over the picture.
    void setOnClick(std::function<void()> onClick) { onClick_ = std::move(onClick); }

  protected:
    void resizeEvent(QResizeEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

  private:
    void showFrame();

    Player* player_;
    VideoSurface* surface_;
    std::function<void()> onClick_;
    Observers::Subscription subscription_;
};

}  // namespace clipmoor
