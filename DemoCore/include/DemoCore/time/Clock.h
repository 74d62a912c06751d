#pragma once
// The one clock of the system, injected wherever time is read or waited for, so that tests move
// time by hand and never sleep for real (DemoCoreTesting's ManualClock). It reads the wall time and
// the monotonic time that takes, steps and recordings are stamped with.

#include <chrono>
#include <condition_variable>
#include <cstdint>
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
    // monotonic() does not advance while the machine is suspended (the scale of every time stamp),
    // elapsed() does. A clock moved by hand gives its own time for both.
    virtual std::chrono::nanoseconds monotonic() const { return now().time_since_epoch(); }
    virtual std::chrono::nanoseconds elapsed() const { return monotonic(); }
    // waitUntil() with a deadline on the monotonic() scale (a recorder's frame ticks).
    virtual void waitUntilMonotonic(std::unique_lock<std::mutex>& lock, std::condition_variable& wake,
                                    std::chrono::nanoseconds deadline) const {
        waitUntil(lock, wake,
                  now() + std::chrono::duration_cast<SystemTime::duration>(deadline - monotonic()));
    }
    // Sleeps like sleep() but returns at once when `stop` is requested; false when it was.
    virtual bool sleep(std::chrono::duration<double> duration, std::stop_token stop) const {
        if (stop.stop_requested())
            return false;
        sleep(duration);
        return !stop.stop_requested();
    }

    // The time stamp of takes, steps and recordings: monotonic() in whole nanoseconds. Stamps from
    // different boots are not comparable.
    std::uint64_t stamp() const { return static_cast<std::uint64_t>(monotonic().count()); }
    // monotonic() in seconds, for deadlines counted in seconds.
    double monotonicSeconds() const { return std::chrono::duration<double>(monotonic()).count(); }
    // (later - earlier) stamps in milliseconds, rounded to the nearest 0.1 ms with halves away from
    // zero. The later stamp comes first; when it is in fact the earlier one the result is negative.
    static double milliseconds(std::uint64_t later, std::uint64_t earlier) noexcept;
    // (later - earlier) stamps in seconds. The earlier stamp comes first; 0 when the second is not later.
    static double seconds(std::uint64_t earlier, std::uint64_t later) noexcept;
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
    void waitUntilMonotonic(std::unique_lock<std::mutex>& lock, std::condition_variable& wake,
                            std::chrono::nanoseconds deadline) const override;
    bool sleep(std::chrono::duration<double> duration, std::stop_token stop) const override;
    using Clock::sleep;
};

}  // namespace clipmoor
