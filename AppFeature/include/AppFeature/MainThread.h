#pragma once
// The app's main thread as the models see it: a place to post closures, and a clock with
// one-shot timers that fire there. The app implements both on its event loop; tests use a manual
// queue and a clock they move by hand, so nothing ever sleeps for real.

#include <chrono>
#include <functional>
#include <future>
#include <type_traits>
#include <utility>

namespace clipmoor {

using SystemTime = std::chrono::system_clock::time_point;

class MainExecutor {
  public:
    virtual ~MainExecutor() = default;
    // Runs the closure later on the main thread, in posting order. Safe from any thread.
    virtual void post(std::function<void()> work) = 0;
};

class Scheduler {
  public:
    virtual ~Scheduler() = default;
    virtual SystemTime now() const = 0;
    // Runs the closure on the main thread once `delay` has passed. Call on the main thread.
    virtual void after(std::chrono::milliseconds delay, std::function<void()> work) = 0;
};

// Runs `work` on the main thread and waits for its value; the work's exception comes back to the
// caller. Only for threads other than the main thread.
template <class F>
auto runOnMain(MainExecutor& main, F work) -> std::invoke_result_t<F&> {
    using T = std::invoke_result_t<F&>;
    auto task = std::make_shared<std::packaged_task<T()>>(std::move(work));
    auto result = task->get_future();
    main.post([task] { (*task)(); });
    return result.get();
}

}  // namespace clipmoor
