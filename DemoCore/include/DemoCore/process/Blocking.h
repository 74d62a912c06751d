#pragma once
// Blocking work (file reading, media probing, frame analysis, text recognition) moved off the callers'
// threads onto one small shared pool of worker threads.
//
// The program's composition root owns the one pool of the process and passes it by reference to the
// services that need it; there is no global instance. Work handed to a pool must not wait for other
// work of the same pool (with every worker waiting, nothing would run), and must not touch state its
// caller owns while the caller goes on.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

namespace clipmoor {

// The pool was stopped before the work was handed to it; the work never ran.
class BlockingPoolStopped : public std::runtime_error {
  public:
    BlockingPoolStopped() : std::runtime_error("The blocking-work pool has stopped") {}
};

class BlockingPool {
  public:
    // `threadCount` workers (at least one) start at once.
    explicit BlockingPool(std::size_t threadCount = defaultThreadCount());
    // Stops the pool: queued work still runs.
    ~BlockingPool();
    BlockingPool(const BlockingPool&) = delete;
    BlockingPool& operator=(const BlockingPool&) = delete;

    // One worker per hardware thread, at least two, so that one slow piece of work never holds up
    // all the others.
    static std::size_t defaultThreadCount() noexcept;

    std::size_t threadCount() const noexcept { return threadCount_; }

    // Runs `work` once on a worker. The future carries its value, or the very exception it threw; a
    // pool that has stopped refuses the work and the future carries BlockingPoolStopped.
    template <class F>
    auto run(F&& work) -> std::future<std::invoke_result_t<std::decay_t<F>&>> {
        using T = std::invoke_result_t<std::decay_t<F>&>;
        // The packaged task catches whatever the work throws, so nothing escapes a worker.
        auto task = std::make_shared<std::packaged_task<T()>>(std::forward<F>(work));
        auto result = task->get_future();
        if (!enqueue([task] { (*task)(); })) {
            std::promise<T> refused;
            refused.set_exception(std::make_exception_ptr(BlockingPoolStopped()));
            return refused.get_future();
        }
        return result;
    }

    // Runs `work` once on a worker, for work that answers by other means (a post to the main
    // thread). False when the pool has stopped: the work never runs, and the caller answers itself.
    // The work must not throw, since nothing on the worker catches it.
    [[nodiscard]] bool post(std::function<void()> work) { return enqueue(std::move(work)); }

    // Refuses new work, lets the queued work finish and joins the workers. Idempotent; must not be
    // called from work running on this pool.
    void stop();

  private:
    bool enqueue(std::function<void()> job);
    void workerLoop();

    std::size_t threadCount_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> queue_;
    bool stopping_ = false;
    std::mutex joinMutex_;  // held while joining, so that a second stop() returns only once all joined
    std::vector<std::thread> workers_;
};

}  // namespace clipmoor
