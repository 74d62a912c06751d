/*
 * Runs queued jobs on a fixed set of threads. enqueue adds a job under mutex_ and wakes one
 * worker, which takes jobs in order and runs them outside the lock. stop refuses new jobs, lets
 * the workers drain the queue and joins them.
 */
#include "DemoCore/process/Blocking.h"

#include <algorithm>

#include "DemoCore/process/Threads.h"

namespace clipmoor {

BlockingPool::BlockingPool(std::size_t threadCount) : threadCount_(std::max<std::size_t>(threadCount, 1)) {
    workers_.reserve(threadCount_);
    try {
        for (std::size_t i = 0; i < threadCount_; ++i) {
            workers_.push_back(startThread([this] { workerLoop(); }));
        }
    } catch (...) {
        // A thread that could not start leaves the ones already running to be joined.
        stop();
        throw;
    }
}

BlockingPool::~BlockingPool() {
    stop();
}

std::size_t BlockingPool::defaultThreadCount() noexcept {
    return std::max<std::size_t>(std::thread::hardware_concurrency(), 2);
}

bool BlockingPool::enqueue(std::function<void()> job) {
    {
        std::lock_guard lock(mutex_);
        if (stopping_) {
            return false;
        }
        queue_.push_back(std::move(job));
    }
    wake_.notify_one();
    return true;
}

void BlockingPool::workerLoop() {
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
            // The wait ends with an empty queue only when stopping, so jobs accepted before the
            // stop still run.
            if (queue_.empty()) {
                return;  // stopping and drained
            }
            job = std::move(queue_.front());
            queue_.pop_front();
        }
        job();
    }
}

void BlockingPool::stop() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    // A second lock lets several callers stop at once without joining a thread twice. mutex_
    // cannot serve here, because workers need it to finish the queue.
    std::lock_guard joinLock(joinMutex_);
    for (auto& worker : workers_) {
        if (worker.joinable()) {
            worker.join();
        }
    }
    workers_.clear();
}

}  // namespace clipmoor
