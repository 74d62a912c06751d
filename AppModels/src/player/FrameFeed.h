#pragma once
// The pictures of a player item from one start time on, decoded ahead on a thread of their own into
// a short queue: a composition's finished frames (OrderedFrames from the frame holding the start),
// or a movie's frames (from the key frame before the start, the frames before the start skipped).
// Pictures are drawn into the pixels of frames no longer shown (the player's pool, shared by its
// feeds), never into one a view still holds.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "AppModels/player/Player.h"
#include "MediaIO/Bitmap.h"
#include "MediaIO/BitmapPool.h"

namespace clipmoor {

struct ShownFrame {
    double ms = 0;  // item time at which it starts showing
    std::shared_ptr<const Bitmap> bitmap;
};

class FrameFeed {
  public:
    static constexpr std::size_t queued = 6;
    // Frames queued before playback from a new start counts as ready: the first frames of a fresh
    // stream come slower than the rest (its pipeline fills, its pixels are new), so a clock started
    // on the first alone finds the next ones late.
    static constexpr std::size_t primedFrames = 3;

    // `changed` runs on the feed's thread when the first frame is queued, when the feed is primed
    // and when it ended or failed (each at most once).
    FrameFeed(std::shared_ptr<const PlayerItem> item, double startMs, int drawThreads,
              std::shared_ptr<BitmapPool> pixels, std::function<void()> changed);
    ~FrameFeed();
    FrameFeed(const FrameFeed&) = delete;
    FrameFeed& operator=(const FrameFeed&) = delete;

    // Takes the queued frames that start at or before `ms` and gives the latest of them; `skipped`
    // grows by the ones taken but never shown.
    std::optional<ShownFrame> take(double ms, std::int64_t& skipped);
    // When the first queued frame starts showing; none while the queue is empty.
    std::optional<double> nextMs();
    // Whether enough frames are queued to start playing (or no more will come).
    bool primed();

  private:
    void run(std::stop_token stop);
    void runComposition(std::stop_token stop);
    void runMovie(std::stop_token stop);
    // Waits for room; false once stopped.
    bool push(ShownFrame frame, std::stop_token stop);
    void signal(bool& once);

    std::shared_ptr<const PlayerItem> item_;
    double startMs_;
    int drawThreads_;
    std::shared_ptr<BitmapPool> pixels_;
    std::function<void()> changed_;
    bool firstSignalled_ = false;
    bool primedSignalled_ = false;
    bool ended_ = false;
    std::mutex mutex_;
    std::condition_variable_any room_;
    std::deque<ShownFrame> frames_;
    std::jthread thread_;
};

}  // namespace clipmoor
