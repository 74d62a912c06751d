#pragma once
// The editor's player: plays a composition (frames drawn by the compositor, sound mixed from the
// plan's audio like an export's, through the same mixer and limiter) or a movie file.
//
// Sound drives the clock: the item time is where playback started plus what the audio output has
// played. Picture follows: when the next decoded frame falls due (at least every 1/30 s) the main
// thread shows the latest decoded frame at or before that time; frames that came too late to be
// shown are dropped and counted. After a play, a seek or a new item the clock starts once the first
// frames from there are decoded (status `waiting` until then). Decoding runs on a
// thread per start position (a seek or a new item starts a new one), the sound is mixed once per
// item on a thread of its own (a movie's as it decodes). Stops at the item's end.
//
// Every public call is made on the main thread; results come back through the MainExecutor and the
// Scheduler under the player's Lifetime.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "AppModels/player/AudioOutput.h"
#include "AppModels/player/Player.h"
#include "DemoCore/process/Blocking.h"
#include "DemoCore/time/Lifetime.h"
#include "DemoCore/time/MainThread.h"
#include "MediaIO/Bitmap.h"

namespace clipmoor {

class FrameFeed;
class BitmapPool;

class MediaPlayer final : public Player {
  public:
    struct Dependencies {
        MainExecutor& main;
        Scheduler& scheduler;
        AudioOutput& audio;
        // Compositor workers drawing ahead (0: one per core).
        int drawThreads = 2;
    };

    static constexpr std::chrono::milliseconds tick{33};

    explicit MediaPlayer(Dependencies dependencies);
    ~MediaPlayer() override;

    // A player with a sound output that it alone plays through, kept alive as long as the player.
    // Two players never share an output: each one stops its output when it pauses, ends or goes,
    // which would silence the other and stop its clock.
    static std::shared_ptr<MediaPlayer> withOwnSound(std::unique_ptr<AudioOutput> audio, MainExecutor& main,
                                                     Scheduler& scheduler);

    void replaceItem(std::shared_ptr<const PlayerItem> item) override;
    bool hasItem() const override { return item_ != nullptr; }
    double currentTimeMs() const override { return timeMs_; }
    PlayerStatus status() const override { return status_; }
    void play() override;
    void pause() override;
    void seek(double ms, std::function<void()> done = {}) override;

    // The current item's length in ms; 0 without one.
    double durationMs() const { return item_ ? item_->durationMs : 0; }
    // The picture shown now; null before the first.
    const std::shared_ptr<const Bitmap>& frame() const { return frame_; }
    // Frames decoded but replaced by a later one before they could be shown.
    std::int64_t droppedFrames() const { return dropped_; }

    // The sound of the current item: a buffer the output reads from its own thread.
    struct Sound;

  private:
    void restartFeed(double ms, std::function<void()> done);
    // Ends a feed or a mix off the main thread: stopping one waits for the frame or chunk in hand.
    template <class T>
    void retire(T& held);
    void feedReady(std::uint64_t feed);
    void startSound();
    // Asked to play: starts the clock once the current item's first frames are decoded.
    void startWhenReady();
    void startClock(double ms);
    double clockMs() const;
    void onTick(std::uint64_t ticket);
    // How long the main thread waits before showing the next frame; at most a tick, so the time
    // shown moves on also between sparse frames.
    std::chrono::milliseconds untilNextFrame(double now) const;
    void showAt(double ms);
    void setStatus(PlayerStatus status);

    MainExecutor& main_;
    Scheduler& scheduler_;
    AudioOutput& audio_;
    int drawThreads_;

    std::shared_ptr<const PlayerItem> item_;
    double timeMs_ = 0;
    double anchorMs_ = 0;  // item time where the audio output started
    PlayerStatus status_ = PlayerStatus::paused;
    std::shared_ptr<const Bitmap> frame_;
    std::int64_t dropped_ = 0;

    std::unique_ptr<FrameFeed> feed_;
    std::shared_ptr<BitmapPool> pixels_;  // pictures no longer shown, drawn into again
    std::uint64_t feedNumber_ = 0;
    std::function<void()> seekDone_;
    std::uint64_t ticket_ = 0;

    std::shared_ptr<Sound> sound_;
    std::unique_ptr<std::jthread> mixing_;
    // Declared after what it ends, so it is joined (running what is queued) first.
    BlockingPool retired_{1};
    Lifetime<MediaPlayer> lifetime_{this};
};

}  // namespace clipmoor
