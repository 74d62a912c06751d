#pragma once
// Draws the finished output frames of one render on a pool of worker threads. A request names the
// recording's frame (upright, or none) and the output time; the painter composes the frame from the
// plan alone, so requests may run in any order and at once. Cancelling finishes every request still
// waiting in the queue as cancelled (MediaCancelled) without drawing it; requests started after the
// call returns draw normally.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "DemoCore/geometry/Geometry.h"
#include "MediaIO/Bitmap.h"
#include "RenderCore/FrameRenderer.h"

namespace clipmoor {

// Composes one output frame of a plan from the recording's frame at an output time. The frame
// renderer is the real one; tests use stand-ins. Must be safe to call from many threads at once.
class FramePainter {
  public:
    virtual ~FramePainter() = default;
    // Draws into `out`, making it the output size.
    virtual void render(const ImageView& source, double tMs, Bitmap& out) const = 0;
};

// The real painter: the frame renderer of one plan (its sprites painted once, when made).
class RendererPainter final : public FramePainter {
  public:
    explicit RendererPainter(const RenderPlan& plan) : renderer_(plan) {}
    // Sprites an earlier plan painted alike come from `sprites`.
    RendererPainter(const RenderPlan& plan, SpriteCache& sprites) : renderer_(plan, sprites) {}
    void render(const ImageView& source, double tMs, Bitmap& out) const override {
        renderer_.render(source, tMs, out);
    }

  private:
    FrameRenderer renderer_;
};

class Compositor {
  public:
    struct Request {
        // The recording's frame shown at this output time; none: black of the source size.
        std::shared_ptr<const Bitmap> source;
        double tMs = 0;
        // A finished frame's pixels to draw into again (saves a large allocation per frame).
        Bitmap reuse;
    };

    // `threads` 0: one per core. A null painter is accepted here and fails every request as
    // "Compositor misconfigured.".
    Compositor(std::shared_ptr<const FramePainter> painter, int outputWidth, int outputHeight,
               Size sourceSize, int threads = 0);
    ~Compositor();
    Compositor(const Compositor&) = delete;
    Compositor& operator=(const Compositor&) = delete;

    // Queues a request; its future gives the frame, the painter's error, ToolError "internal"
    // "Compositor misconfigured." when no painter is set or it drew a frame of another size, or
    // MediaCancelled when cancelled before it ran.
    std::future<Bitmap> start(Request request);
    // Finishes every queued request as cancelled and waits for those already drawing to end.
    void cancelAllPending();

    // Draws one frame on the caller's thread, as a worker would.
    void render(const Bitmap* source, double tMs, Bitmap& out) const;

    int threads() const { return static_cast<int>(workers_.size()); }

  private:
    struct Job {
        Request request;
        std::promise<Bitmap> promise;
    };
    void work();

    std::shared_ptr<const FramePainter> painter_;
    int width_;
    int height_;
    Size sourceSize_;
    // Made on first use: most streams never need it, and a player makes a compositor per seek.
    mutable std::once_flag blackMade_;
    mutable Bitmap black_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    std::deque<Job> queue_;
    int drawing_ = 0;
    bool stopping_ = false;
    std::vector<std::thread> workers_;
};

}  // namespace clipmoor
