#pragma once
// Deadlines of the connections that the server waits on for the rest of a frame. A peer that sends
// part of a request and then nothing holds a connection and its thread for as long as it likes;
// past the limit the connection is handed to `expired`, which closes it. Time is the injected
// clock's, so tests move it by hand.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <thread>

#include "DemoCore/time/Clock.h"

namespace clipmoor {

class StalledFrames {
  public:
    // Called on the watching thread, under its lock, once per deadline that passed; the key is
    // forgotten by then. `ended` for the key waits until it has returned.
    using Expired = std::function<void(std::uint64_t key)>;

    // Throws std::system_error when the watching thread cannot be started.
    StalledFrames(const Clock& clock, std::chrono::nanoseconds limit, Expired expired);
    ~StalledFrames();
    StalledFrames(const StalledFrames&) = delete;
    StalledFrames& operator=(const StalledFrames&) = delete;

    // The server waits from now on for the rest of a frame under `key`.
    void started(std::uint64_t key);
    // The frame was completed, or the connection ends; no-op for a key not waited on.
    void ended(std::uint64_t key);

  private:
    void run();

    const Clock& clock_;
    const std::chrono::nanoseconds limit_;
    Expired expired_;
    std::mutex lock_;
    std::condition_variable wake_;
    // Deadlines on the clock's monotonic scale.
    std::map<std::uint64_t, std::chrono::nanoseconds> deadlines_;
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace clipmoor
