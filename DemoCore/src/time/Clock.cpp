/*
 * Reads the system's clocks, sleeps and waits on them, and converts differences between nanosecond
 * readings. Wall-clock deadlines belong to waitUntil and monotonic ones to waitUntilMonotonic; the
 * two scales must not be mixed.
 */
#include "DemoCore/time/Clock.h"

#include <time.h>

#include <condition_variable>
#include <mutex>
#include <thread>

namespace clipmoor {

SystemTime SystemClock::now() const {
    return std::chrono::system_clock::now();
}

void SystemClock::sleep(std::chrono::duration<double> duration) const {
    std::this_thread::sleep_for(duration);
}

// May return through a notification, the deadline or a spurious wakeup, so the caller has to check
// its condition again.
void SystemClock::waitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& wake,
                            SystemTime deadline) const {
    wake.wait_until(lock, deadline);
}

namespace {
std::chrono::nanoseconds reading(clockid_t id) {
    timespec now{};
    ::clock_gettime(id, &now);
    return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}
}  // namespace

std::chrono::nanoseconds SystemClock::monotonic() const {
    return reading(CLOCK_MONOTONIC);
}

// On Linux this clock also counts time spent suspended, which CLOCK_MONOTONIC leaves out.
std::chrono::nanoseconds SystemClock::elapsed() const {
    return reading(CLOCK_BOOTTIME);
}

// A deadline already reached returns at once without releasing the lock.
void SystemClock::waitUntilMonotonic(std::unique_lock<std::mutex>& lock, std::condition_variable& wake,
                                     std::chrono::nanoseconds deadline) const {
    const std::chrono::nanoseconds current = monotonic();
    if (deadline <= current)
        return;
    // steady_clock is CLOCK_MONOTONIC, the scale of the deadline.
    wake.wait_for(lock, deadline - current);
}

// Returns true after the full duration and false when a stop was requested. The predicate is
// constantly false, so a spurious wakeup goes back to waiting and only the deadline or the stop
// token ends it.
bool SystemClock::sleep(std::chrono::duration<double> duration, std::stop_token stop) const {
    std::mutex mutex;
    std::condition_variable_any wake;
    std::unique_lock lock(mutex);
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::duration_cast<std::chrono::nanoseconds>(duration);
    return !wake.wait_until(lock, stop, deadline, [] { return false; }) && !stop.stop_requested();
}

// Takes the later reading first, unlike seconds. A difference of 1,250,000 ns is 12 tenths with
// 50,000 left over, which rounds up to 13 and gives 1.3; with the arguments swapped it gives -1.3.
double Clock::milliseconds(std::uint64_t later, std::uint64_t earlier) noexcept {
    // Round the magnitude in integers so that neither the unsigned subtraction wraps nor a large
    // reading loses the tenths to double precision.
    const bool negative = later < earlier;
    const std::uint64_t magnitude = negative ? earlier - later : later - earlier;
    constexpr std::uint64_t tenth = 100'000;  // nanoseconds in 0.1 ms
    const std::uint64_t tenths = magnitude / tenth + (magnitude % tenth >= tenth / 2 ? 1 : 0);
    const double result = static_cast<double>(tenths) / 10.0;
    return negative ? -result : result;
}

// Readings out of order give 0, as the unsigned subtraction would otherwise wrap to a huge value.
double Clock::seconds(std::uint64_t earlier, std::uint64_t later) noexcept {
    if (later <= earlier)
        return 0;
    return static_cast<double>(later - earlier) / 1e9;
}

}  // namespace clipmoor
