/*
 * Lets callers through one at a time in the order they arrived: acquire draws a number and sleeps
 * until serving_ reaches it, and release moves serving_ on.
 */
#include "FlowEngine/SerialGate.h"

namespace clipmoor {

SerialGate::Ticket SerialGate::acquire() {
    std::unique_lock lock(mutex_);
    const std::uint64_t mine = nextTicket_++;
    turn_.wait(lock, [&] { return serving_ == mine; });
    return Ticket(this);
}

void SerialGate::release() {
    {
        std::lock_guard lock(mutex_);
        ++serving_;
    }
    // Each waiter waits for its own number, so waking a single one could pick a thread whose turn
    // has not come.
    turn_.notify_all();
}

bool SerialGate::busy() const {
    std::lock_guard lock(mutex_);
    return serving_ != nextTicket_;
}

std::size_t SerialGate::waiting() const {
    std::lock_guard lock(mutex_);
    // The difference includes the caller being served: next 5 and serving 2 means one inside and
    // two waiting.
    const std::uint64_t queued = nextTicket_ - serving_;
    return static_cast<std::size_t>(queued > 0 ? queued - 1 : 0);
}

}  // namespace clipmoor
