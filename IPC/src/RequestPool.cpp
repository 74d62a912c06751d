/*
 * Hands work to a growing set of threads through one queue. tryRun and serve share the queue, the
 * idle count and the stop flag under lock_, and the work itself runs with the lock released.
 */
#include "RequestPool.h"

#include <pthread.h>

#include <system_error>

#include "DemoCore/process/Threads.h"

namespace clipmoor {

RequestPool::~RequestPool() {
    {
        std::lock_guard guard(lock_);
        stopping_ = true;
    }
    wake_.notify_all();
    for (std::thread& thread : threads_)
        thread.join();
}

bool RequestPool::tryRun(std::function<void()> work) {
    std::unique_lock guard(lock_);
    // Work already queued is promised to idle threads (or to threads still starting).
    if (idle_ > queue_.size()) {
        // With two idle threads and one item queued, 2 > 1 lets this item in; the next one would
        // need a new thread.
        queue_.push_back(std::move(work));
        guard.unlock();
        wake_.notify_one();
        return true;
    }
    if (threads_.size() >= maxThreads_)
        return false;
    try {
        threads_.push_back(startThread([this] { serve(); }));
    } catch (const std::system_error&) {
        return false;
    }
    // The new thread needs no notify: it cannot take lock_ until this call returns, and its wait
    // tests the queue before sleeping.
    queue_.push_back(std::move(work));
    return true;
}

void RequestPool::serve() {
    ::pthread_setname_np(::pthread_self(), "ipc.request");
    std::unique_lock guard(lock_);
    for (;;) {
        ++idle_;
        wake_.wait(guard, [this] { return !queue_.empty() || stopping_; });
        --idle_;
        // Stopping alone does not end a thread; queued work is finished first.
        if (queue_.empty())
            return;
        std::function<void()> work = std::move(queue_.front());
        queue_.pop_front();
        guard.unlock();
        work();
        guard.lock();
    }
}

}  // namespace clipmoor
