#pragma once
// The clock and main-thread timers of every module's tests: time moves only when the test says so
// (advance) or when code sleeps on it, so nothing waits for real.
//
// advance() runs the timers that fall due, in deadline order and on the calling thread (the test
// stands for the main thread), and wakes every thread in waitUntil(). A sleep passes at once and
// moves the clock by its length, but fires no timer: sleeps happen on other threads.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <set>

#include "DemoCore/time/MainThread.h"

namespace clipmoor::testing {

class ManualClock final : public Scheduler {
  public:
    // Well after zero, as a monotonic clock reads.
    static constexpr SystemTime defaultStart = SystemTime(std::chrono::seconds(1000));
    explicit ManualClock(SystemTime start = defaultStart) : now_(start) {}

    SystemTime now() const override;
    void sleep(std::chrono::duration<double> duration) const override;
    using Clock::sleep;
    // Returns once the deadline has come, `wake` is notified or a short real moment has passed (the
    // caller checks its condition again); see passWaits() for waits that end at once.
    void waitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& wake,
                   SystemTime deadline) const override;
    void after(std::chrono::milliseconds delay, std::function<void()> work) override;

    // Moves the clock on, running due timers and waking waiters.
    template <class Rep, class Period>
    void advance(std::chrono::duration<Rep, Period> by) {
        advanceBy(std::chrono::round<std::chrono::nanoseconds>(by));
    }
    // From now on a wait whose deadline is at most `reach` ahead and not after `until` ends at once,
    // with the clock moved to its deadline (a recorder's frame ticks, a poll's next round); longer
    // waits last until the test moves the clock.
    void passWaits(std::chrono::nanoseconds reach = std::chrono::nanoseconds::max(),
                   SystemTime until = SystemTime::max());

    // Timers not yet run.
    std::size_t pending() const;
    int sleeps() const { return sleeps_.load(); }
    // Total time spent in sleeps.
    std::chrono::duration<double> slept() const;
    // Runs after each sleep with its length (to let a real child process move on meanwhile, or to
    // change what the sleeper sees next). Set before the clock is used.
    std::function<void(std::chrono::duration<double>)> onSleep;

  private:
    void advanceBy(std::chrono::nanoseconds by);
    // Moves the clock no further back than it is and wakes the waiters; the mutex is held.
    void moveTo(SystemTime target) const;

    mutable std::mutex mutex_;
    mutable SystemTime now_;
    mutable std::chrono::duration<double> slept_{0};
    mutable std::atomic<int> sleeps_{0};
    std::chrono::nanoseconds reach_{0};
    SystemTime until_ = SystemTime::min();
    std::multimap<SystemTime, std::function<void()>> timers_;
    mutable std::multiset<std::condition_variable*> waiters_;
};

}  // namespace clipmoor::testing
