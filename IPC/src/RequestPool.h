#pragma once
// The threads that run the server's requests: started on demand up to a bound and kept for the next
// request, so a request costs a hand-over instead of a new thread.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace clipmoor {

class RequestPool {
  public:
    explicit RequestPool(std::size_t maxThreads) : maxThreads_(maxThreads) {}
    // Runs the work already handed over, then joins every thread.
    ~RequestPool();
    RequestPool(const RequestPool&) = delete;
    RequestPool& operator=(const RequestPool&) = delete;

    // Hands the work to an idle thread, or to a new one while fewer than the bound run. False
    // when every thread is busy (or none can be started): the caller then runs the work itself.
    bool tryRun(std::function<void()> work);

  private:
    void serve();

    const std::size_t maxThreads_;
    std::mutex lock_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> queue_;
    std::vector<std::thread> threads_;
    std::size_t idle_ = 0;
    bool stopping_ = false;
};

}  // namespace clipmoor
