/*
 * Passes calls on to another sink, but blocks a write that arrives while the gate is armed and not
 * open.
 */
#include "MediaIOTesting/HeldSink.h"

#include <utility>

namespace clipmoor::testing {

HeldSink::HeldSink(std::unique_ptr<ByteSink> inner, Gate& gate) : inner_(std::move(inner)), gate_(gate) {}

int HeldSink::writeAt(std::int64_t offset, const std::uint8_t* data, int size) {
    std::unique_lock lock(gate_.mutex);
    if (gate_.armed && !gate_.open) {
        gate_.entered = true;
        gate_.changed.notify_all();
        // Only opening the gate frees a held write; clearing armed does not.
        gate_.changed.wait(lock, [&] { return gate_.open; });
    }
    // The inner write runs without the gate's mutex.
    lock.unlock();
    return inner_->writeAt(offset, data, size);
}

int HeldSink::readAt(std::int64_t offset, std::uint8_t* data, int size) {
    return inner_->readAt(offset, data, size);
}

int HeldSink::close() {
    return inner_->close();
}

}  // namespace clipmoor::testing
