/*
 * Draws frames on a set of worker threads. start() queues a request and returns a future; a worker
 * takes the oldest job, paints it outside the lock and settles the promise with the bitmap or the
 * exception. One mutex guards the queue, the stopping flag and the count of frames being drawn.
 * Frames can finish out of order, so a caller that needs order keeps its futures in order.
 */
#include "RenderCore/Compositor.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <exception>
#include <string>

#include "DemoCore/errors/ToolError.h"
#include "DemoCore/process/Threads.h"
#include "MediaIO/MediaFile.h"

namespace clipmoor {

namespace {

ToolError misconfigured() {
    return ToolError(std::string(codes::internal), "Compositor misconfigured.");
}

// The stand-in for a missing recording frame: opaque black of the recording's size.
Bitmap blackFrame(Size size) {
    const int width = std::max(1, static_cast<int>(std::lround(size.width)));
    const int height = std::max(1, static_cast<int>(std::lround(size.height)));
    Bitmap black(width, height);
    for (int y = 0; y < height; ++y) {
        std::uint8_t* row = black.row(y);
        for (int x = 0; x < width; ++x)
            row[4 * x + 3] = 255;
    }
    return black;
}

}  // namespace

Compositor::Compositor(std::shared_ptr<const FramePainter> painter, int outputWidth, int outputHeight,
                       Size sourceSize, int threads)
    : painter_(std::move(painter)), width_(outputWidth), height_(outputHeight), sourceSize_(sourceSize) {
    // hardware_concurrency() may return 0 when the count is unknown, hence the floor of one
    // worker.
    if (threads <= 0)
        threads = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    workers_.reserve(static_cast<std::size_t>(threads));
    for (int i = 0; i < threads; ++i)
        workers_.push_back(startThread([this] { work(); }));
}

Compositor::~Compositor() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    for (auto& worker : workers_)
        worker.join();
    // Anything still queued was never drawn.
    for (auto& job : queue_)
        job.promise.set_exception(std::make_exception_ptr(MediaCancelled("The render was cancelled.")));
}

std::future<Bitmap> Compositor::start(Request request) {
    // The future is taken before the job moves into the queue, because a worker may pick the job
    // up as soon as the lock is released.
    Job job{std::move(request), {}};
    auto future = job.promise.get_future();
    {
        std::lock_guard lock(mutex_);
        queue_.push_back(std::move(job));
    }
    wake_.notify_one();
    return future;
}

void Compositor::cancelAllPending() {
    std::deque<Job> cancelled;
    {
        std::lock_guard lock(mutex_);
        cancelled.swap(queue_);
    }
    for (auto& job : cancelled)
        job.promise.set_exception(std::make_exception_ptr(MediaCancelled("The render was cancelled.")));
    // Those already drawing finish normally before this returns.
    std::unique_lock lock(mutex_);
    idle_.wait(lock, [this] { return drawing_ == 0; });
}

void Compositor::render(const Bitmap* source, double tMs, Bitmap& out) const {
    if (!painter_ || width_ <= 0 || height_ <= 0)
        throw misconfigured();
    // Several workers can get here at once; call_once makes the black frame on first need, and
    // afterwards it is only read.
    if (!source || source->empty())
        std::call_once(blackMade_, [&] { black_ = blackFrame(sourceSize_); });
    const Bitmap& shown = source && !source->empty() ? *source : black_;
    try {
        painter_->render(shown.view(), tMs, out);
    } catch (const ToolError&) {
        throw;
    } catch (const std::exception&) {
        // The renderer refuses a frame whose private regions it could not hide: no frame, no leak.
        throw ToolError(std::string(codes::internal),
                        fmt::format("The frame at {:.0f} ms could not be drawn.", tMs));
    }
    if (out.width() != width_ || out.height() != height_)
        throw misconfigured();
}

void Compositor::work() {
    for (;;) {
        Job job;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
            // Tested before the queue is touched, so jobs still waiting at shutdown are left for
            // the destructor to fail.
            if (stopping_)
                return;
            job = std::move(queue_.front());
            queue_.pop_front();
            // Counted under the same lock as the pop, so cancelAllPending() cannot miss a job that
            // is neither queued nor counted.
            ++drawing_;
        }
        try {
            Bitmap out = std::move(job.request.reuse);
            render(job.request.source.get(), job.request.tMs, out);
            job.promise.set_value(std::move(out));
        } catch (...) {
            // Passing the error to the future also keeps it from leaving the thread function,
            // which would end the process.
            job.promise.set_exception(std::current_exception());
        }
        {
            std::lock_guard lock(mutex_);
            // Lowered only after the promise is settled, so frames cancelAllPending() waited for
            // have their futures ready.
            --drawing_;
        }
        idle_.notify_all();
    }
}

}  // namespace clipmoor
