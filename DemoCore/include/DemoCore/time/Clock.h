#pragma once
// The one wall clock of the system, injected wherever time is read or waited for, so that tests
// move time by hand and never sleep for real. Monotonic readings for step timing are HostClock's.

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stop_token>

namespace clipmoor {

using SystemTime = std::chrono::system_clock::time_point;

class Clock {
  public:
    virtual ~Clock() = default;
    virtual SystemTime now() const = 0;
    // Blocks the calling thread (never the main thread) for `duration` of this clock's time.
    virtual void sleep(std::chrono::duration<double> duration) const = 0;
    // Waits until `deadline` has come or `wake` is notified; may return early, so callers check
    // their condition again. `lock` holds the mutex `wake` belongs to.
    virtual void waitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& wake,
                           SystemTime deadline) const = 0;

    // For deadlines and elapsed times that must not follow a wall clock set back or forward:
    // monotonic() does not advance while the machine is suspended (the scale of HostClock), elapsed()
    // does. A clock moved by hand gives its own time for both.
    virtual std::chrono::nanoseconds monotonic() const { return now().time_since_epoch(); }
    virtual std::chrono::nanoseconds elapsed() const { return monotonic(); }
    // Sleeps like sleep() but returns at once when `stop` is requested; false when it was.
    virtual bool sleep(std::chrono::duration<double> duration, std::stop_token stop) const {
        if (stop.stop_requested())
            return false;
        sleep(duration);
        return !stop.stop_requested();
    }
};

// The system's real clock.
class SystemClock final : public Clock {
  public:
    SystemTime now() const override;
    void sleep(std::chrono::duration<double> duration) const override;
    void waitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& wake,
                   SystemTime deadline) const override;
    // CLOCK_MONOTONIC and CLOCK_BOOTTIME.
    std::chrono::nanoseconds monotonic() const override;
    std::chrono::nanoseconds elapsed() const override;
    bool sleep(std::chrono::duration<double> duration, std::stop_token stop) const override;
    using Clock::sleep;
};

}  // namespace clipmoor
