#pragma once
// Main-thread hangs: the main thread beats every 100 ms through its Scheduler, the first time on the
// event loop's first turn (what runs before the loop is start-up, not a hang); a watchdog thread
// that misses the beat for 500 ms samples the main thread's stack once and keeps a hang record in
// the reports folder, updated each second while the hang lasts and once more when it ends. The next
// launch turns each record into one "$exception" hang event (CrashReports::collectNew).
//
// Threads: beats run on the main thread; the watchdog's own thread waits on the injected clock and
// writes the records. Destroying the watchdog stops both (a beat still queued does nothing).

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "DemoCore/time/MainThread.h"

namespace clipmoor {

class HangWatchdog {
  public:
    // The main thread's frames at this moment ("<binary>+<offset>"); empty when they cannot be read.
    using Sampler = std::function<std::vector<std::string>()>;

    static constexpr std::chrono::milliseconds beat{100};
    static constexpr std::chrono::milliseconds threshold{500};

    struct Settings {
        std::filesystem::path reportsFolder;
        std::string program;
        std::string version;
    };

    // Samples the calling process's main thread with the crash report helper (signal 0), waiting for
    // it at most 10 s on the clock. Empty frames when the helper cannot start or read the stack.
    static Sampler helperSampler(std::filesystem::path helper, std::string program, const Clock& clock);

    // Call on the main thread. The scheduler and clock outlive the watchdog.
    HangWatchdog(Settings settings, Scheduler& main, const Clock& clock, Sampler sampler);
    ~HangWatchdog();
    HangWatchdog(const HangWatchdog&) = delete;
    HangWatchdog& operator=(const HangWatchdog&) = delete;

  private:
    // The last beat's monotonic time before the first beat.
    static constexpr std::int64_t noBeatYet = std::numeric_limits<std::int64_t>::min();

    void scheduleBeat(std::chrono::milliseconds delay);
    void watch();
    void writeRecord(std::chrono::nanoseconds duration);

    const Settings settings_;
    Scheduler& main_;
    const Clock& clock_;
    Sampler sampler_;
    std::shared_ptr<std::atomic<std::int64_t>> lastBeat_;
    std::shared_ptr<std::atomic<bool>> alive_;
    std::mutex lock_;
    std::condition_variable wake_;
    bool stopping_ = false;
    // The hang being recorded: its record's file, frames and start (the last beat before it).
    std::filesystem::path record_;
    std::vector<std::string> frames_;
    std::thread thread_;
};

}  // namespace clipmoor
