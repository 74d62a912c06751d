#include "DemoCore/time/Clock.h"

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

}  // namespace clipmoor
