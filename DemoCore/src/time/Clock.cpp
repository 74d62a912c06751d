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

std::chrono::nanoseconds SystemClock::elapsed() const {
    return reading(CLOCK_BOOTTIME);
}

bool SystemClock::sleep(std::chrono::duration<double> duration, std::stop_token stop) const {
    std::mutex mutex;
    std::condition_variable_any wake;
    std::unique_lock lock(mutex);
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::duration_cast<std::chrono::nanoseconds>(duration);
    return !wake.wait_until(lock, stop, deadline, [] { return false; }) && !stop.stop_requested();
}

}  // namespace clipmoor
