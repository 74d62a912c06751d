#pragma once
// Waiting on a real program or server, where no clock can be moved by hand: polls the condition
// until it holds or the limit passes.

#include <chrono>
#include <functional>
#include <thread>

namespace clipmoor::testing {

inline bool eventually(const std::function<bool()>& condition,
                       std::chrono::milliseconds limit = std::chrono::seconds(10),
                       std::chrono::milliseconds poll = std::chrono::milliseconds(20)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if (condition())
            return true;
        std::this_thread::sleep_for(poll);
    }
    return condition();
}

}  // namespace clipmoor::testing
