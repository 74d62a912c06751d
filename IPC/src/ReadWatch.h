#pragma once
// Watches the sockets whose reading thread is busy running a request, so that reading passes to
// another thread only when a further request actually arrives. A connection's common path, one
// request at a time, then costs no thread hand-over at all: the thread that read a request runs
// it, answers, and reads on.

#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <unordered_map>

#include "DemoCore/process/FileDescriptor.h"

namespace clipmoor {

class ReadWatch {
  public:
    // Called on the watching thread, under the watch's lock, when a watched socket becomes
    // readable (or closed); the key is no longer watched by then.
    using Ready = std::function<void(std::uint64_t key)>;

    // Throws std::system_error when the watch cannot be set up.
    explicit ReadWatch(Ready ready);
    // Stops the watching thread; sockets still watched are forgotten.
    ~ReadWatch();
    ReadWatch(const ReadWatch&) = delete;
    ReadWatch& operator=(const ReadWatch&) = delete;

    // Starts watching `descriptor` under `key` (never 0) for one readiness. False when it cannot
    // be watched: the caller then keeps reading it itself.
    bool watch(std::uint64_t key, int descriptor);
    // Stops watching `key`. False when it had already become ready (and `ready` has run or is
    // running to its end by the time this returns).
    bool unwatch(std::uint64_t key);

  private:
    void run();

    Ready ready_;
    FileDescriptor poll_;
    FileDescriptor wake_;
    std::mutex lock_;
    std::unordered_map<std::uint64_t, int> watched_;
    std::thread thread_;
};

}  // namespace clipmoor
