#include "DemoCore/time/MainThread.h"

#include <condition_variable>
#include <mutex>

namespace clipmoor {
namespace {

// One wait on the main thread, shared by the waiting thread and the closure it posted. Whichever
// comes first under the lock decides: the closure starts the work, or the waiter gives it up.
struct Call {
    enum class Step { posted, running, ran, givenUp };

    std::mutex lock;
    std::condition_variable changed;
    Step step = Step::posted;

    void set(Step next) {
        std::lock_guard guard(lock);
        step = next;
        changed.notify_all();
    }
};

// The posted closure's share of the call. A loop that ends drops its queued closures unrun: the
// waiter is told then instead of waiting for good.
class Posted {
  public:
    Posted(std::shared_ptr<Call> call, const std::function<void()>& work, std::stop_token stopping)
        : call_(std::move(call)), work_(work), stopping_(std::move(stopping)) {}
    Posted(const Posted&) = delete;
    Posted& operator=(const Posted&) = delete;
    ~Posted() {
        std::lock_guard guard(call_->lock);
        if (call_->step == Call::Step::posted) {
            call_->step = Call::Step::givenUp;
            call_->changed.notify_all();
        }
    }

    void run() {
        {
            std::lock_guard guard(call_->lock);
            if (call_->step != Call::Step::posted || stopping_.stop_requested())
                return;
            call_->step = Call::Step::running;
        }
        work_();
        call_->set(Call::Step::ran);
    }

  private:
    std::shared_ptr<Call> call_;
    // The waiter's own closure: valid while the step is `posted` or `running`, as the waiter waits
    // until then.
    const std::function<void()>& work_;
    std::stop_token stopping_;
};

}  // namespace

void runOnMainAndWait(MainExecutor& main, const std::function<void()>& work) {
    const std::stop_token stopping = main.stopping();
    if (stopping.stop_requested())
        throw mainThreadStopped();
    auto call = std::make_shared<Call>();
    const std::stop_callback wake(stopping, [&call] {
        std::lock_guard guard(call->lock);
        call->changed.notify_all();
    });
    main.post([posted = std::make_shared<Posted>(call, work, stopping)] { posted->run(); });

    std::unique_lock guard(call->lock);
    call->changed.wait(guard, [&] {
        return call->step == Call::Step::ran || call->step == Call::Step::givenUp ||
               (call->step == Call::Step::posted && stopping.stop_requested());
    });
    if (call->step == Call::Step::ran)
        return;
    call->step = Call::Step::givenUp;
    throw mainThreadStopped();
}

}  // namespace clipmoor
