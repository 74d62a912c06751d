/*
 * Keeps one deadline per key and runs a thread that sleeps until the earliest one, then reports
 * that key through expired_. started and ended edit the map, and lock_ guards it together with
 * stopping_.
 */
#include "StalledFrames.h"

#include <pthread.h>

#include <algorithm>

#include "DemoCore/process/Threads.h"

namespace clipmoor {

StalledFrames::StalledFrames(const Clock& clock, std::chrono::nanoseconds limit, Expired expired)
    : clock_(clock), limit_(limit), expired_(std::move(expired)) {
    thread_ = startThread([this] {
        ::pthread_setname_np(::pthread_self(), "ipc.deadlines");
        run();
    });
}

StalledFrames::~StalledFrames() {
    {
        std::lock_guard guard(lock_);
        stopping_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

void StalledFrames::started(std::uint64_t key) {
    {
        std::lock_guard guard(lock_);
        // A second call for the same key replaces its deadline, so the limit counts afresh.
        deadlines_[key] = clock_.monotonic() + limit_;
    }
    wake_.notify_all();
}

void StalledFrames::ended(std::uint64_t key) {
    std::lock_guard guard(lock_);
    // No wake-up is needed: at worst the thread wakes at the old deadline and looks for the
    // earliest again.
    deadlines_.erase(key);
}

void StalledFrames::run() {
    std::unique_lock guard(lock_);
    while (!stopping_) {
        if (deadlines_.empty()) {
            wake_.wait(guard);
            continue;
        }
        const auto earliest =
            std::min_element(deadlines_.begin(), deadlines_.end(),
                             [](const auto& a, const auto& b) { return a.second < b.second; });
        const std::chrono::nanoseconds now = clock_.monotonic();
        if (earliest->second <= now) {
            const std::uint64_t key = earliest->first;
            deadlines_.erase(earliest);
            // Runs with lock_ held, so the callback must not call started or ended, which would
            // deadlock.
            expired_(key);
            continue;
        }
        // The clock is read afresh for the wait: from `now`, a clock moved on meanwhile would put
        // the wake-up past the deadline by as much.
        clock_.waitUntilMonotonic(guard, wake_, earliest->second);
    }
}

}  // namespace clipmoor
