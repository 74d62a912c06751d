/*
 * Runs queued callables one after another on a worker thread while the caller goes on. One mutex
 * guards the queue, the picture count, the running flag and the stored failure, and one condition
 * variable wakes both sides, hence notify_all. The caller waits for a slot, fills it, posts the
 * step and ends with finish.
 */
#include "encoding/EncodingThread.h"

#include <algorithm>
#include <utility>

#include "DemoCore/process/Threads.h"

namespace clipmoor {

EncodingThread::EncodingThread(std::size_t slots)
    : slots_(std::max<std::size_t>(1, slots)),
      thread_(startJoiningThread([this](std::stop_token stop) { run(std::move(stop)); })) {}

EncodingThread::~EncodingThread() {
    thread_.request_stop();
    if (thread_.joinable())
        thread_.join();
}

void EncodingThread::throwFailure() const {
    if (failure_)
        std::rethrow_exception(failure_);
}

void EncodingThread::waitForSlot() {
    std::unique_lock lock(mutex_);
    // Nothing is reserved here; the count rises in post, so the slot stays free for a caller that
    // posts from one thread.
    changed_.wait(lock, [&] { return failure_ || picturesHeld_ < slots_; });
    throwFailure();
}

void EncodingThread::post(std::function<void()> step, bool holdsPicture) {
    {
        std::lock_guard lock(mutex_);
        throwFailure();
        steps_.push_back({std::move(step), holdsPicture});
        if (holdsPicture)
            ++picturesHeld_;
    }
    changed_.notify_all();
}

void EncodingThread::finish() {
    std::unique_lock lock(mutex_);
    // An empty queue is not enough, because run takes a step off the queue before executing it.
    changed_.wait(lock, [&] { return failure_ || (steps_.empty() && !running_); });
    throwFailure();
}

void EncodingThread::run(std::stop_token stop) {
    std::unique_lock lock(mutex_);
    while (changed_.wait(lock, stop, [&] { return !steps_.empty(); })) {
        Step step = std::move(steps_.front());
        steps_.pop_front();
        running_ = true;
        lock.unlock();
        std::exception_ptr failure;
        try {
            step.work();
        } catch (...) {
            failure = std::current_exception();
        }
        step.work = nullptr;  // what it captured goes before the caller may reuse its slot
        lock.lock();
        running_ = false;
        if (step.holdsPicture)
            --picturesHeld_;
        if (failure) {
            // From here on post throws, so no later step can replace this exception.
            failure_ = failure;
            steps_.clear();
            picturesHeld_ = 0;
        }
        changed_.notify_all();
    }
}

}  // namespace clipmoor
