#pragma once
// Watches the sockets whose reading thread is busy running a request, so that reading passes to
// another thread only when a further request actually arrives. A connection's common path, one
// request at a time, then costs no thread hand-over at all: the thread that read a request runs
// it, answers, and reads on.
//
// Most requests end within a millisecond, and registering a socket with epoll and removing it
// again cost two system calls, as many as the request's own read and write. So a socket is only
// put under epoll once its request has run for a tick (1 to 2 ms): a request arriving during a
// short call is read when the call ends, one arriving during a longer call is handed over at most
// a tick or two late. The watching thread ticks while a socket waits for its tick, and for a while
// after the last watch began (so a steady stream of calls never has to wake it), then sleeps until
// the next watch or readiness.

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

    // Starts watching `descriptor` under `key` (never 0) for one readiness, from the next tick but
    // one on.
    void watch(std::uint64_t key, int descriptor);
    // Stops watching `key`. False when it had already become ready (and `ready` has run or is
    // running to its end by the time this returns): the reading has passed on.
    bool unwatch(std::uint64_t key);

  private:
    struct Watched {
        int descriptor;
        std::uint64_t sinceTick;
        bool underEpoll;
    };

    void run();
    // Puts the sockets that have waited a whole tick under epoll; whether any still waits.
    bool armLongRunning();

    Ready ready_;
    FileDescriptor poll_;
    FileDescriptor wake_;
    std::mutex lock_;
    std::unordered_map<std::uint64_t, Watched> watched_;
    std::uint64_t tick_ = 0;
    std::uint64_t quietTicks_ = 0;
    bool ticking_ = false;
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace clipmoor
