#pragma once
// A movie player for one file: the picture with a play button and a position slider under it, heard
// on a sound output of its own. Playback does not start by itself. Given the same file again it keeps
// its player and position; another file gets a new player from the start.
//
// The file is probed on the worker, never on the main thread; until then the view shows black.

#include <QWidget>
#include <filesystem>
#include <memory>

#include "AppModels/player/AudioOutput.h"
#include "AppModels/player/MediaPlayer.h"
#include "DemoCore/time/Lifetime.h"
#include "DemoCore/time/MainThread.h"

class QSlider;
class QToolButton;

namespace clipmoor {

class VideoSurface;

class PlayerView final : public QWidget {
  public:
    struct Dependencies {
        MainExecutor& main;
        // Blocking media work (the probe of the file).
        MainExecutor& worker;
        Scheduler& scheduler;
        MakeAudioOutput makeAudio;
    };

    PlayerView(Dependencies dependencies, std::filesystem::path url, QWidget* parent = nullptr);
    ~PlayerView() override;

    // The view's value changed: a new file replaces the player, the same one keeps it.
    void setUrl(const std::filesystem::path& url);
    const std::filesystem::path& url() const { return url_; }
    MediaPlayer& player() { return *player_; }
    // Whether the file's item is in the player.
    bool ready() const { return player_->hasItem(); }
    VideoSurface* surface() const { return surface_; }

  private:
    void makePlayer();
    void showPlayer();

    Dependencies d_;
    std::filesystem::path url_;
    // Made once; declared before the player, which stops it when it goes.
    std::unique_ptr<AudioOutput> audio_;
    std::unique_ptr<MediaPlayer> player_;
    Observers::Subscription subscription_;
    VideoSurface* surface_;
    QToolButton* playButton_;
    QSlider* position_;
    Lifetime<PlayerView> lifetime_{this};
};

}  // namespace clipmoor
