#include "FrameFeed.h"

#include <cmath>

#include "DemoCore/process/Threads.h"
#include "MediaIO/FrameReader.h"
#include "RenderCore/RenderComposition.h"

namespace clipmoor {

namespace {

// Frame times and asked times are exact fractions that doubles hold only nearly.
constexpr double slackMs = 0.001;

constexpr int backgroundNiceSteps = 5;

}  // namespace

FrameFeed::FrameFeed(std::shared_ptr<const PlayerItem> item, double startMs, int drawThreads,
                     std::shared_ptr<BitmapPool> pixels, std::function<void()> changed)
    : item_(std::move(item)),
      startMs_(startMs),
      drawThreads_(drawThreads),
      pixels_(std::move(pixels)),
      changed_(std::move(changed)) {
    thread_ = startJoiningThread([this](std::stop_token stop) { run(stop); });
}

FrameFeed::~FrameFeed() {
    thread_.request_stop();
    room_.notify_all();
    thread_ = {};  // joins
}

void FrameFeed::run(std::stop_token stop) {
    // Decoding and drawing ahead (this thread and the decoder's and compositor's threads it starts)
    // yield to the main thread, which shows the frames and keeps the window responsive: on a busy
    // machine the main thread would otherwise wait behind them for whole time slices.
    lowerThisThreadsPriority(backgroundNiceSteps);
    try {
        if (item_->composition)
            runComposition(stop);
        else
            runMovie(stop);
    } catch (...) {
        // A picture that cannot be decoded shows the last good one; the sound and the clock go on.
    }
    {
        std::lock_guard lock(mutex_);
        ended_ = true;
    }
    signal(firstSignalled_);
    signal(primedSignalled_);
}

void FrameFeed::signal(bool& once) {
    {
        std::lock_guard lock(mutex_);
        if (once)
            return;
        once = true;
    }
    if (changed_)
        changed_();
}

bool FrameFeed::push(ShownFrame frame, std::stop_token stop) {
    bool primed = false;
    {
        std::unique_lock lock(mutex_);
        if (!room_.wait(lock, stop, [&] { return frames_.size() < queued; }))
            return false;
        frames_.push_back(std::move(frame));
        primed = frames_.size() >= primedFrames;
    }
    signal(firstSignalled_);
    if (primed)
        signal(primedSignalled_);
    return true;
}

void FrameFeed::runComposition(std::stop_token stop) {
    const RenderComposition& composition = *item_->composition;
    const std::int64_t count = composition.frameCount();
    if (count <= 0)
        return;
    const double fps = composition.fps();
    auto first = static_cast<std::int64_t>(std::floor(startMs_ * fps / 1000 + slackMs));
    first = std::clamp<std::int64_t>(first, 0, count - 1);
    while (first > 0 && composition.frameMs(first) > startMs_ + slackMs)
        --first;
    OrderedFrames frames(composition, drawThreads_, stop, first, pixels_);
    for (std::int64_t n = first;; ++n) {
        Bitmap pixels;
        if (!frames.next(pixels))
            return;
        if (!push(ShownFrame{composition.frameMs(n), BitmapPool::share(pixels_, std::move(pixels))}, stop))
            return;
    }
}

void FrameFeed::runMovie(std::stop_token stop) {
    MediaOpenOptions options;
    options.stop = stop;
    FrameReader reader(item_->movie, options);
    const int turn = reader.rotationDegrees();
    Bitmap unturned;  // a turned movie's stored picture, before the turn
    const auto picture = [&](const HeldFrame& held) {
        if (turn != 0) {
            reader.convert(held, unturned);
            return BitmapPool::share(pixels_, unturned.rotated(turn));
        }
        Bitmap bitmap = pixels_->take(held.width, held.height);
        reader.convert(held, bitmap);
        return BitmapPool::share(pixels_, std::move(bitmap));
    };
    reader.seek(startMs_);
    std::optional<HeldFrame> before;  // the last frame starting at or before the start
    while (reader.next()) {
        if (reader.timeMs() <= startMs_ + slackMs) {
            before = reader.hold();
            continue;
        }
        if (before) {
            if (!push(ShownFrame{before->timeMs, picture(*before)}, stop))
                return;
            before.reset();
        }
        if (!push(ShownFrame{reader.timeMs(), picture(reader.hold())}, stop))
            return;
    }
    if (before)
        push(ShownFrame{before->timeMs, picture(*before)}, stop);
}

std::optional<ShownFrame> FrameFeed::take(double ms, std::int64_t& skipped) {
    std::optional<ShownFrame> shown;
    {
        std::lock_guard lock(mutex_);
        while (!frames_.empty() && frames_.front().ms <= ms + slackMs) {
            if (shown)
                ++skipped;
            shown = std::move(frames_.front());
            frames_.pop_front();
        }
    }
    room_.notify_all();
    return shown;
}

bool FrameFeed::primed() {
    std::lock_guard lock(mutex_);
    return ended_ || primedSignalled_;
}

std::optional<double> FrameFeed::nextMs() {
    std::lock_guard lock(mutex_);
    if (frames_.empty())
        return std::nullopt;
    return frames_.front().ms;
}

}  // namespace clipmoor
