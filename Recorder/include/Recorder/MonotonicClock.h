#pragma once
// The monotonic time a capture ticks on: HostClock nanoseconds, with waits that a stop can cut
// short. Tests move it by hand.

#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace clipmoor {

class MonotonicClock {
  public:
    virtual ~MonotonicClock() = default;
    virtual std::uint64_t now() const = 0;
    // Waits until `deadline` (HostClock ns) or until `wake` is notified; may return early.
    virtual void waitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& wake,
                           std::uint64_t deadline) const = 0;
};

// HostClock itself.
class HostMonotonicClock final : public MonotonicClock {
  public:
    std::uint64_t now() const override;
    void waitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& wake,
                   std::uint64_t deadline) const override;
};

}  // namespace clipmoor
