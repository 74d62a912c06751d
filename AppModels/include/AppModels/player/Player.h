#pragma once
// The editor's player as its model sees it: one item at a time (a take's composition under the
// current plan, or a movie file), play and pause, exact seeks with a completion, and the time and
// status posted to the main thread. The item can be replaced while playing: the player keeps its
// rate. At the item's end the player stops.
//
// Every operation and observer runs on the main thread; the real player (MediaPlayer) decodes and
// keeps time on threads of its own. Tests use a fake that does what it is told at once.

#include <filesystem>
#include <functional>
#include <memory>

#include "DemoCore/time/Observers.h"

namespace clipmoor {

class RenderComposition;

// What a player plays: the composition of a plan (its frames drawn by the compositor, its sound from
// the plan's audio mix), or a movie file.
struct PlayerItem {
    std::shared_ptr<const RenderComposition> composition;
    std::filesystem::path movie;
    // Where playback stops, in ms.
    double durationMs = 0;
    // False for a file without a video track: its sound starts without waiting for pictures.
    bool hasPictures = true;

    // A movie file as an item, its length probed (blocking: call off the main thread). Throws the
    // media layer's errors.
    static std::shared_ptr<const PlayerItem> movieFile(const std::filesystem::path& movie);
};

enum class PlayerStatus {
    paused,
    // Asked to play, waiting for sound or pictures.
    waiting,
    playing,
};

class Player {
  public:
    virtual ~Player() = default;

    // Puts the item in (none: no item); the time stays where it was, clamped to the new item.
    virtual void replaceItem(std::shared_ptr<const PlayerItem> item) = 0;
    virtual bool hasItem() const = 0;
    // The time shown, in ms of the item.
    virtual double currentTimeMs() const = 0;
    virtual PlayerStatus status() const = 0;

    virtual void play() = 0;
    virtual void pause() = 0;
    // Moves to exactly `ms` (clamped to the item); `done` runs on the main thread once the frame at
    // that time is shown, or when a newer seek supersedes this one.
    virtual void seek(double ms, std::function<void()> done = {}) = 0;

    // Told on the main thread when the time moved (every 1/30 s while playing, and after a jump) or
    // the status changed.
    [[nodiscard]] Observers::Subscription observe(std::function<void()> observer) {
        return observers_.observe(std::move(observer));
    }

  protected:
    Observers observers_;
};

}  // namespace clipmoor
