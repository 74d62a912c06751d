#include "DemoCore/time/RepeatingTimer.h"

#include <utility>

namespace clipmoor {

void RepeatingTimer::start(std::chrono::milliseconds interval, std::function<void()> tick) {
    stop();
    interval_ = interval;
    tick_ = std::move(tick);
    running_ = true;
    schedule();
}

void RepeatingTimer::schedule() {
    scheduler_.after(interval_, alive_.guard([run = run_](RepeatingTimer& self) {
        if (self.run_ != run)
            return;
        // The tick may stop or restart the timer; the next one is set only for this run.
        const std::function<void()> tick = self.tick_;
        tick();
        if (self.run_ == run)
            self.schedule();
    }));
}

}  // namespace clipmoor
