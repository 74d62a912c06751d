// crash-child <helper> <folder> <how>: installs the crash handler with the given helper and reports
// folder, then fails as asked: "null" (a write through a null pointer), "abort", "recursion" (a stack
// overflow), "thread" (a null write on a worker thread), "thread-recursion" (a worker thread's stack
// overflow), "hang" (a main thread that beats for the hang watchdog, then stalls until the test
// kills it).

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <map>
#include <string>
#include <thread>

#include "DemoCore/process/Threads.h"
#include "Telemetry/CrashHandler.h"
#include "Telemetry/HangWatchdog.h"

namespace {

using namespace std::chrono_literals;

// Not inlined, so that the report names them.
[[gnu::noinline]] void writeThroughNull(volatile int* target) {
    *target = 42;
}

// Ends only when the stack does; the limit keeps the compiler from calling it infinite.
[[gnu::noinline]] int recurse(long depth) {
    volatile char pad[512];
    pad[0] = static_cast<char>(depth);
    if (depth == std::numeric_limits<long>::max())
        return 0;
    return recurse(depth + 1) + pad[0];
}

[[gnu::noinline]] void stallMainThread() {
    std::this_thread::sleep_for(60s);
}

// The main thread's timers, run in deadline order on the real clock.
class MainLoop final : public clipmoor::Scheduler {
  public:
    clipmoor::SystemTime now() const override { return clock_.now(); }
    void sleep(std::chrono::duration<double> duration) const override { clock_.sleep(duration); }
    void waitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& wake,
                   clipmoor::SystemTime deadline) const override {
        clock_.waitUntil(lock, wake, deadline);
    }
    std::chrono::nanoseconds monotonic() const override { return clock_.monotonic(); }
    void after(std::chrono::milliseconds delay, std::function<void()> work) override {
        timers_.emplace(clock_.monotonic() + delay, std::move(work));
    }
    // Runs the timers that fall due within `span`.
    void runFor(std::chrono::nanoseconds span) {
        const auto end = clock_.monotonic() + span;
        while (clock_.monotonic() < end) {
            if (timers_.empty() || timers_.begin()->first > clock_.monotonic()) {
                clock_.sleep(5ms);
                continue;
            }
            auto work = std::move(timers_.begin()->second);
            timers_.erase(timers_.begin());
            work();
        }
    }

  private:
    clipmoor::SystemClock clock_;
    std::multimap<std::chrono::nanoseconds, std::function<void()>> timers_;
};

int hang(const char* helper, const char* folder) {
    MainLoop main;
    const clipmoor::SystemClock clock;
    clipmoor::HangWatchdog watchdog({.reportsFolder = folder, .program = "crash-child", .version = "1.0 (7)"},
                                    main, clock,
                                    clipmoor::HangWatchdog::helperSampler(helper, "crash-child", clock));
    main.runFor(300ms);
    stallMainThread();
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4)
        return 2;
    if (!clipmoor::CrashHandler::install(
            {.helper = argv[1], .reportsFolder = argv[2], .program = "crash-child", .version = "1.0 (7)"}))
        return 3;
    const std::string how = argv[3];
    if (how == "null") {
        writeThroughNull(nullptr);
    } else if (how == "abort") {
        std::abort();
    } else if (how == "recursion") {
        return recurse(0);
    } else if (how == "thread") {
        clipmoor::startThread([] { writeThroughNull(nullptr); }).join();
    } else if (how == "thread-recursion") {
        int result = 0;
        clipmoor::startThread([&result] { result = recurse(0); }).join();
        return result;
    } else if (how == "hang") {
        return hang(argv[1], argv[2]);
    }
    return 0;
}
