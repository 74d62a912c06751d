#pragma once
// The main thread of a test whose work comes back from real threads (the player's decoders, the
// editor's worker): posted closures wait until the test runs them.

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>

#include "DemoCore/time/MainThread.h"

namespace clipmoor::testing {

// The main thread of the test: closures from the player's threads wait here until the test runs them.
class WaitingQueue final : public MainExecutor {
  public:
    void post(std::function<void()> work) override {
        std::lock_guard lock(mutex_);
        queue_.push_back(std::move(work));
        wake_.notify_all();
    }
    // Runs posted closures until `done` holds (checked after each); false after 60 s without it.
    bool runUntil(const std::function<bool()>& done) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!done()) {
            std::unique_lock lock(mutex_);
            if (!wake_.wait_until(lock, deadline, [&] { return !queue_.empty(); }))
                return false;
            auto work = std::move(queue_.front());
            queue_.pop_front();
            lock.unlock();
            work();
        }
        return true;
    }

    // Waits until something is posted, without running it; false after 60 s.
    bool waitForPost() {
        std::unique_lock lock(mutex_);
        return wake_.wait_for(lock, std::chrono::seconds(60), [&] { return !queue_.empty(); });
    }
    // Runs what has been posted so far.
    void runPosted() {
        std::deque<std::function<void()>> posted;
        {
            std::lock_guard lock(mutex_);
            posted.swap(queue_);
        }
        for (auto& work : posted)
            work();
    }

  private:
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> queue_;
};

}  // namespace clipmoor::testing
