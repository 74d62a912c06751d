#pragma once
// Serialises the studio's tool calls: callers hold the gate one at a time, in the order they
// arrived. A ticket releases the gate exactly once, when it is destroyed, whatever path the holder
// leaves by. Waiting has no time-out and no priority.

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>

namespace clipmoor {

class SerialGate {
  public:
    class Ticket {
      public:
        Ticket(const Ticket&) = delete;
        Ticket& operator=(const Ticket&) = delete;
        Ticket(Ticket&& other) noexcept : gate_(other.gate_) { other.gate_ = nullptr; }
        Ticket& operator=(Ticket&&) = delete;
        ~Ticket() {
            if (gate_)
                gate_->release();
        }

      private:
        friend class SerialGate;
        explicit Ticket(SerialGate* gate) : gate_(gate) {}
        SerialGate* gate_;
    };

    // Blocks until the caller holds the gate.
    Ticket acquire();
    // Whether a call holds the gate now, and how many wait behind it.
    bool busy() const;
    std::size_t waiting() const;

  private:
    void release();

    mutable std::mutex mutex_;
    std::condition_variable turn_;
    std::uint64_t nextTicket_ = 0;
    std::uint64_t serving_ = 0;
};

}  // namespace clipmoor
