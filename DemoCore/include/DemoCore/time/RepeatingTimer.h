#pragma once
// A live display's refresh: runs its work on the main thread every `interval` of the scheduler's
// time while it runs. A view starts it when it shows and stops it when it hides, so nothing polls
// for a window nobody sees. Main thread only; stopping (or destroying) it means no further tick.

#include <chrono>
#include <cstdint>
#include <functional>

#include "DemoCore/time/Lifetime.h"
#include "DemoCore/time/MainThread.h"

namespace clipmoor {

class RepeatingTimer {
  public:
    explicit RepeatingTimer(Scheduler& scheduler) : scheduler_(scheduler), alive_(this) {}
    RepeatingTimer(const RepeatingTimer&) = delete;
    RepeatingTimer& operator=(const RepeatingTimer&) = delete;

    // The first tick comes one interval from now; a running timer starts over.
    void start(std::chrono::milliseconds interval, std::function<void()> tick);
    void stop() {
        ++run_;
        running_ = false;
    }
    bool running() const { return running_; }

  private:
    void schedule();

    Scheduler& scheduler_;
    std::chrono::milliseconds interval_{0};
    std::function<void()> tick_;
    // A timer set by an earlier run finds another number and ends there.
    std::uint64_t run_ = 0;
    bool running_ = false;
    Lifetime<RepeatingTimer> alive_;
};

}  // namespace clipmoor
