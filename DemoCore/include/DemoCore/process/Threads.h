#pragma once
// The one way this program starts a thread of its own. Each thread runs the process's thread
// preparation before its work: the crash handler sets it, so that every thread we start gets an
// alternate signal stack and its stack overflow is reported like the main thread's.

#include <functional>
#include <stop_token>
#include <thread>
#include <type_traits>
#include <utility>

namespace clipmoor {

// Set once, early on the main thread and before other threads start; null clears it. It must not
// throw.
void setThreadPreparation(void (*prepare)());

// Runs the preparation on the calling thread (nothing when none is set).
void prepareThisThread();

// Lowers the calling thread's scheduling priority by `steps` nice levels (threads it starts later
// inherit it), so that work running beside the user interface yields the processor to it whenever
// both are ready. Best effort: nothing happens where the system refuses.
void lowerThisThreadsPriority(int steps);

// A std::thread that runs the preparation, then `work`.
template <class F>
std::thread startThread(F&& work) {
    return std::thread([work = std::forward<F>(work)]() mutable {
        prepareThisThread();
        std::invoke(work);
    });
}

// A std::jthread that runs the preparation, then `work` (given the stop token when it takes one).
template <class F>
std::jthread startJoiningThread(F&& work) {
    return std::jthread([work = std::forward<F>(work)](std::stop_token stop) mutable {
        prepareThisThread();
        if constexpr (std::is_invocable_v<std::decay_t<F>&, std::stop_token>)
            std::invoke(work, std::move(stop));
        else
            std::invoke(work);
    });
}

}  // namespace clipmoor
