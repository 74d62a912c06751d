/*
 * Keeps a time moved by hand, its timers and its waiting threads under one mutex. Each step
 * forward goes through moveTo, which does not turn the time back and wakes the registered waiters.
 * advanceBy goes from one due timer to the next and calls each with the mutex free, as sleep does
 * with its hook, so both may use the clock again.
 */
#include "DemoCoreTesting/ManualClock.h"

#include <algorithm>
#include <utility>

namespace clipmoor::testing {

SystemTime ManualClock::now() const {
    std::lock_guard guard(mutex_);
    return now_;
}

void ManualClock::moveTo(SystemTime target) const {
    now_ = std::max(now_, target);
    // Under the clock's mutex: a waiter leaves the set (and may destroy its condition variable)
    // only after this has finished.
    for (std::condition_variable* waiter : waiters_)
        waiter->notify_all();
}

void ManualClock::sleep(std::chrono::duration<double> duration) const {
    {
        std::lock_guard guard(mutex_);
        if (duration.count() > 0) {
            moveTo(now_ + std::chrono::round<SystemTime::duration>(duration));
            slept_ += duration;
        }
    }
    sleeps_.fetch_add(1);
    if (onSleep)
        onSleep(duration);
}

void ManualClock::waitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& wake,
                            SystemTime deadline) const {
    {
        std::lock_guard guard(mutex_);
        if (deadline <= now_)
            return;
        // until_ starts at the earliest time there is, so no wait passes at once before passWaits
        // has been called.
        if (deadline <= until_ && deadline - now_ <= reach_) {
            moveTo(deadline);
            return;
        }
        waiters_.insert(&wake);
    }
    // The short real bound covers a clock moved between the check above and the wait.
    wake.wait_for(lock, std::chrono::milliseconds(5));
    std::lock_guard guard(mutex_);
    // Erases by iterator to drop one entry: several threads may wait on the same condition
    // variable, and erasing by key would drop them all.
    waiters_.erase(waiters_.find(&wake));
}

void ManualClock::after(std::chrono::milliseconds delay, std::function<void()> work) {
    std::lock_guard guard(mutex_);
    timers_.emplace(now_ + delay, std::move(work));
}

void ManualClock::advanceBy(std::chrono::nanoseconds by) {
    SystemTime target;
    {
        std::lock_guard guard(mutex_);
        // A negative step counts as zero. The target stays fixed while timers run: one that sets
        // itself again every 100 ms runs at 100 and 200 in a step of 250.
        target = now_ + std::max(by, std::chrono::nanoseconds(0));
    }
    for (;;) {
        std::function<void()> work;
        {
            std::lock_guard guard(mutex_);
            const auto next = timers_.begin();
            if (next == timers_.end() || next->first > target)
                break;
            moveTo(next->first);
            work = std::move(next->second);
            timers_.erase(next);
        }
        // Outside the lock: a timer reads the clock and may start another.
        work();
    }
    std::lock_guard guard(mutex_);
    moveTo(target);
}

void ManualClock::passWaits(std::chrono::nanoseconds reach, SystemTime until) {
    std::lock_guard guard(mutex_);
    reach_ = reach;
    until_ = until;
}

std::size_t ManualClock::pending() const {
    std::lock_guard guard(mutex_);
    return timers_.size();
}

std::chrono::duration<double> ManualClock::slept() const {
    std::lock_guard guard(mutex_);
    return slept_;
}

}  // namespace clipmoor::testing
