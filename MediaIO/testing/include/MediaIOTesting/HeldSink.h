#pragma once
// An encoder's output that holds its writes until the test opens it, so a test keeps an encoder (and an
// export around it) inside a write and knows when it got there.

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>

#include "MediaIO/ByteSink.h"

namespace clipmoor::testing {

class HeldSink final : public ByteSink {
  public:
    // Shared by the test and the sink; change it under `mutex` and notify `changed`.
    struct Gate {
        std::mutex mutex;
        std::condition_variable changed;
        bool armed = true;     // writes are held only while armed (false: pass the header, then arm)
        bool entered = false;  // a write is being held
        bool open = false;     // every write passes from now on
    };

    HeldSink(std::unique_ptr<ByteSink> inner, Gate& gate);
    int writeAt(std::int64_t offset, const std::uint8_t* data, int size) override;
    int readAt(std::int64_t offset, std::uint8_t* data, int size) override;
    int close() override;

  private:
    std::unique_ptr<ByteSink> inner_;
    Gate& gate_;
};

}  // namespace clipmoor::testing
