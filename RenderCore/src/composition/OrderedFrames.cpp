#include <algorithm>
#include <condition_variable>
#include <deque>
#include <exception>
#include <future>
#include <limits>
#include <mutex>
#include <thread>

#include "DemoCore/process/Threads.h"
#include "MediaIO/BitmapPool.h"
#include "MediaIO/FrameReader.h"
#include "MediaIO/MediaFile.h"
#include "RenderCore/RenderComposition.h"

namespace clipmoor {

namespace {

// As for grabs: a frame starting within a microsecond of a time counts as started (the file's time
// base and the tick grid are exact fractions that doubles hold only nearly).
constexpr double frameTimeSlackMs = 0.001;

// The recording read forwards: the frame shown at a raw time is the last one that starts at or
// before it. Frames passed over are never turned into pixels; a frame shown for several output
// frames is converted once, into the pixels of a frame no request holds any more.
class ShownFrames {
  public:
    // `seekFirst`: the first time asked is reached by a seek rather than by reading from the start.
    ShownFrames(const std::filesystem::path& video, MediaOpenOptions options, bool seekFirst,
                std::shared_ptr<BitmapPool> pool)
        : reader_(video, std::move(options)),
          turn_(reader_.rotationDegrees()),
          seekFirst_(seekFirst),
          pool_(std::move(pool)) {}

    std::shared_ptr<const Bitmap> at(double rawMs) {
        if (seekFirst_) {
            seekFirst_ = false;
            reader_.seek(rawMs);
        }
        if (shownTime_ && rawMs < *shownTime_) {
            // Time went back: start again from the key frame before it.
            reader_.seek(rawMs);
            shown_.reset();
            shownTime_.reset();
            pending_ = false;
            ended_ = false;
        }
        std::optional<HeldFrame> candidate;
        for (;;) {
            if (!pending_) {
                if (ended_ || !reader_.next()) {
                    ended_ = true;
                    break;
                }
                pending_ = true;
            }
            if (reader_.timeMs() > rawMs + frameTimeSlackMs)
                break;
            candidate = reader_.hold();
            pending_ = false;
        }
        if (candidate) {
            if (turn_ == 0) {
                Bitmap stored = pool_->take(candidate->width, candidate->height);
                reader_.convert(*candidate, stored);
                shown_ = BitmapPool::share(pool_, std::move(stored));
            } else {
                reader_.convert(*candidate, unturned_);
                shown_ = std::make_shared<const Bitmap>(unturned_.rotated(turn_));
            }
            shownTime_ = candidate->timeMs;
        }
        return shown_;
    }

  private:
    FrameReader reader_;
    int turn_;
    bool seekFirst_;
    bool pending_ = false;  // the reader's current frame is after the last time asked
    bool ended_ = false;
    std::shared_ptr<BitmapPool> pool_;
    Bitmap unturned_;  // a turned recording's stored picture, before the turn
    std::shared_ptr<const Bitmap> shown_;
    std::optional<double> shownTime_;
};

}  // namespace

struct OrderedFrames::State {
    std::stop_source stop;  // ends a decode in progress
    const RenderComposition composition;
    // The recording's frames and the finished ones are drawn into pixels nobody holds any more.
    std::shared_ptr<BitmapPool> pictures;
    ShownFrames frames;
    Compositor compositor;
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<std::future<Bitmap>> inFlight;
    bool cancelled = false;
    bool fed = false;            // every frame was requested, or the feeder failed
    std::exception_ptr failure;  // once a frame failed, every later call fails the same way
    Bitmap current;              // the frame next() gave last; only the consumer's thread touches it
    std::jthread feeder;

    struct Forward {
        std::stop_source* to;
        void operator()() const { to->request_stop(); }
    };
    std::stop_callback<Forward> outsideStop;

    const std::int64_t startFrame;

    State(const RenderComposition& c, int threads, std::stop_token outside, std::int64_t start,
          std::shared_ptr<BitmapPool> pool)
        : composition(c),
          pictures(std::move(pool)),
          frames(c.video(), options(), start > 0, pictures),
          compositor(c.painter(), c.plan().output.width, c.plan().output.height, c.sourceSize(), threads),
          outsideStop(std::move(outside), Forward{&stop}),
          startFrame(start) {}

    MediaOpenOptions options() {
        MediaOpenOptions o;
        o.stop = stop.get_token();
        return o;
    }

    void feed(int ahead) {
        try {
            const std::int64_t count = composition.frameCount();
            for (std::int64_t n = startFrame; n < count; ++n) {
                Compositor::Request request;
                {
                    std::unique_lock lock(mutex);
                    changed.wait(lock,
                                 [&] { return cancelled || static_cast<int>(inFlight.size()) < ahead; });
                    if (cancelled)
                        break;
                }
                request.reuse =
                    pictures->take(composition.plan().output.width, composition.plan().output.height);
                request.tMs = composition.frameMs(n);
                if (const auto raw = composition.rawMs(request.tMs))
                    request.source = frames.at(*raw);
                auto future = compositor.start(std::move(request));
                std::lock_guard lock(mutex);
                inFlight.push_back(std::move(future));
                changed.notify_all();
            }
        } catch (...) {
            // The failure takes this frame's place, so the frames before it still come out.
            std::promise<Bitmap> failed;
            failed.set_exception(std::current_exception());
            std::lock_guard lock(mutex);
            inFlight.push_back(failed.get_future());
        }
        std::lock_guard lock(mutex);
        fed = true;
        changed.notify_all();
    }
};

OrderedFrames::OrderedFrames(const RenderComposition& composition, int threads, std::stop_token stop,
                             std::int64_t startFrame, std::shared_ptr<BitmapPool> pictures)
    : frameCount_(std::max<std::int64_t>(0, composition.frameCount())) {
    // A stream of its own keeps what it lent out: never more than were alive at once, which the
    // frames in flight bound.
    if (!pictures)
        pictures = std::make_shared<BitmapPool>(std::numeric_limits<std::size_t>::max());
    state_ =
        std::make_unique<State>(composition, threads, std::move(stop),
                                std::clamp<std::int64_t>(startFrame, 0, frameCount_), std::move(pictures));
    ahead_ = 2 * state_->compositor.threads() + 2;
    state_->feeder = startJoiningThread([state = state_.get(), ahead = ahead_] { state->feed(ahead); });
}

OrderedFrames::~OrderedFrames() {
    cancel();
    state_->feeder = {};  // joins
}

ImageView OrderedFrames::next() {
    Bitmap& current = state_->current;
    if (!next(current))
        return {};
    return current.view();
}

bool OrderedFrames::next(Bitmap& frame) {
    auto& s = *state_;
    std::future<Bitmap> future;
    {
        std::unique_lock lock(s.mutex);
        s.changed.wait(lock, [&] { return s.cancelled || !s.inFlight.empty() || s.fed; });
        if (s.cancelled)
            throw MediaCancelled("The render was cancelled.");
        if (s.failure)
            std::rethrow_exception(s.failure);
        if (s.inFlight.empty())
            return false;
        future = std::move(s.inFlight.front());
        s.inFlight.pop_front();
        s.changed.notify_all();
    }
    s.pictures->giveBack(std::move(frame));
    try {
        frame = future.get();
    } catch (...) {
        std::lock_guard lock(s.mutex);
        s.failure = std::current_exception();
        throw;
    }
    return true;
}

void OrderedFrames::cancel() {
    auto& s = *state_;
    {
        std::lock_guard lock(s.mutex);
        if (s.cancelled)
            return;
        s.cancelled = true;
        s.changed.notify_all();
    }
    s.stop.request_stop();
    s.compositor.cancelAllPending();
}

}  // namespace clipmoor
