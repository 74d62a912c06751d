#pragma once
// Plays a catalogue track before the user chooses it: one preview at a time, on a player of its own.
// The file played is the track's verified local copy (the music library's cache, fetched and checked
// when missing), resolved on a worker; unverified bytes never reach the media layer.
//
// `playing` names the track started last until it is stopped, replaced or played to its end. A track
// whose file cannot be had or played stays silent and keeps its id, so its row keeps the stop state
// until the user clicks it again or the previewer is stopped.
//
// Threads: confined to the main thread. The worker's answer comes back through the MainExecutor under
// the previewer's Lifetime and a generation number, so a stopped or replaced preview never starts late.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "AppModels/player/Player.h"
#include "DemoCore/time/Lifetime.h"
#include "DemoCore/time/MainThread.h"
#include "DemoCore/time/Observers.h"
#include "Soundtrack/MusicCatalog.h"

namespace clipmoor {

class TrackPreviewer {
  public:
    struct Dependencies {
        MainExecutor& main;
        // Runs the blocking part (the fetch, the checksum, the probe) off the main thread.
        MainExecutor& worker;
        std::shared_ptr<Player> player;
        // The verified local file of a track (the music library's localURL); throws when there is none.
        // Called on the worker.
        std::function<std::filesystem::path(const MusicTrack&)> localFile;
    };

    // The level previews play at (through a ScaledAudioOutput in front of the previews' output).
    static constexpr float volume = 0.8f;

    explicit TrackPreviewer(Dependencies dependencies);
    ~TrackPreviewer();
    TrackPreviewer(const TrackPreviewer&) = delete;
    TrackPreviewer& operator=(const TrackPreviewer&) = delete;

    const std::optional<std::string>& playing() const { return playing_; }
    // Starts the track from its beginning, or stops it when it is the one playing.
    void toggle(const MusicTrack& track);
    // Silences the previewer and drops its item.
    void stop();

    // Told on the main thread when `playing` changes.
    [[nodiscard]] Observers::Subscription observe(std::function<void()> observer) {
        return observers_.observe(std::move(observer));
    }

  private:
    void ready(std::uint64_t generation, std::shared_ptr<const PlayerItem> item);
    void playerChanged();
    void silence();

    MainExecutor& main_;
    MainExecutor& worker_;
    std::shared_ptr<Player> player_;
    std::function<std::filesystem::path(const MusicTrack&)> localFile_;

    std::optional<std::string> playing_;
    // The item of the running preview; its end (the player paused at its length) ends the preview.
    std::shared_ptr<const PlayerItem> item_;
    std::uint64_t generation_ = 0;
    Observers observers_;
    Observers::Subscription playerSubscription_;
    Lifetime<TrackPreviewer> lifetime_{this};
};

}  // namespace clipmoor
