#pragma once
// The main thread as plain code sees it: a place to post closures (MainExecutor), and the clock
// with one-shot timers that fire there (Scheduler). The app implements both on its event loop;
// tests use a serial queue and a clock they move by hand, so nothing ever sleeps for real.
//
// A posted closure may run after the object that posted it is gone: it holds a `Lifetime` token
// of its owner (DemoCore/time/Lifetime.h) and does nothing once the owner has ended.

#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <type_traits>
#include <utility>

#include "DemoCore/time/Clock.h"

namespace clipmoor {

class MainExecutor {
  public:
    virtual ~MainExecutor() = default;
    // Runs the closure later on the main thread, in posting order. Safe from any thread.
    virtual void post(std::function<void()> work) = 0;
};

class Scheduler : public Clock {
  public:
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
