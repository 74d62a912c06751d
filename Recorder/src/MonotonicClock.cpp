/*
 * Reads the host clock and turns an absolute deadline on it into a relative wait on a condition
 * variable.
 */
#include "Recorder/MonotonicClock.h"

#include <chrono>

#include "DemoCore/process/HostClock.h"

namespace clipmoor {

std::uint64_t HostMonotonicClock::now() const {
    return HostClock::now();
}

void HostMonotonicClock::waitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& wake,
                                   std::uint64_t deadline) const {
    const std::uint64_t current = HostClock::now();
    // A past deadline returns here, as the unsigned subtraction below would wrap.
    if (deadline <= current)
        return;
    // steady_clock is CLOCK_MONOTONIC, HostClock's own clock.
    wake.wait_for(lock, std::chrono::nanoseconds(deadline - current));
}

}  // namespace clipmoor
