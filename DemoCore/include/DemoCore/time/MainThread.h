#pragma once
// The main thread as plain code sees it: a place to post closures (MainExecutor), and the clock
// with one-shot timers that fire there (Scheduler). The app implements both on its event loop;
// tests use a serial queue and a clock they move by hand, so nothing ever sleeps for real.
//
// A posted closure may run after the object that posted it is gone: it holds a `Lifetime` token
// of its owner (DemoCore/time/Lifetime.h) and does nothing once the owner has ended.
//
// When the app quits, its shut-down waits for worker threads (the studio's call in flight, the
// server's requests) while the event loop no longer runs: a worker waiting on the main thread then
// would hold the quit for good. So the executor's waits stop when its loop ends, and waiting
// threads get mainThreadStopped() instead.

#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <stop_token>
#include <type_traits>
#include <utility>

#include "DemoCore/errors/ToolError.h"
#include "DemoCore/time/Clock.h"

namespace clipmoor {

class MainExecutor {
  public:
    virtual ~MainExecutor() = default;
    // Runs the closure later on the main thread, in posting order. Safe from any thread.
    virtual void post(std::function<void()> work) = 0;

    // The main thread serves no waiting thread any more (its loop has ended): every runOnMain ends
    // with mainThreadStopped(), now and later, and the work it gave up never runs. Plain posts are
    // left to the loop. Safe from any thread.
    void stopWaits() { stopping_.request_stop(); }
    // Stopped by stopWaits: a thread waiting for a main-thread model to change waits on this too.
    std::stop_token stopping() const { return stopping_.get_token(); }

  private:
    std::stop_source stopping_;
};

// What a wait on the main thread throws once the app is quitting.
inline ToolError mainThreadStopped() {
    return ToolError(std::string(codes::internal), "The call was stopped: Clipmoor is shutting down.");
}

// Runs `work` on the main thread and returns once it has run; throws mainThreadStopped(), with `work`
// never run, when the waits stop first or the loop drops it unrun. `work` must not throw. The
// waiting half of runOnMain.
void runOnMainAndWait(MainExecutor& main, const std::function<void()>& work);

class Scheduler : public Clock {
  public:
    // Runs the closure on the main thread once `delay` has passed. Call on the main thread.
    virtual void after(std::chrono::milliseconds delay, std::function<void()> work) = 0;
};

// Runs `work` on the main thread and waits for its value; the work's exception comes back to the
// caller, and mainThreadStopped() when the app quits first. Only for threads other than the main
// thread. The work either runs before this returns or never, so it may refer to the caller's locals.
template <class F>
auto runOnMain(MainExecutor& main, F work) -> std::invoke_result_t<F&> {
    using T = std::invoke_result_t<F&>;
    std::packaged_task<T()> task(std::move(work));
    auto result = task.get_future();
    runOnMainAndWait(main, [&task] { task(); });
    return result.get();
}

}  // namespace clipmoor
