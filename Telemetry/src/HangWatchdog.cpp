/*
 * Notices when the main thread stops taking turns and keeps a record of the hang on disk. A beat
 * that reschedules itself on the main scheduler stamps the monotonic time, and a separate thread
 * compares that stamp with the clock. When the gap reaches the threshold, that thread samples the
 * stacks once, writes a record, rewrites it while the hang lasts and settles the length when a new
 * beat appears. stopping_ is guarded by lock_, while the stamp is atomic and shared with beats
 * still queued.
 */
#include "Telemetry/HangWatchdog.h"

#include <sys/prctl.h>
#include <unistd.h>

#include <ctime>

#include "DemoCore/documents/AtomicFile.h"
#include "DemoCore/documents/PrivateFolder.h"
#include "DemoCore/json/JSONValue.h"
#include "DemoCore/process/ChildProcess.h"
#include "DemoCore/process/Threads.h"
#include "Telemetry/CrashReports.h"

namespace clipmoor {
namespace {

// UTC down to the second, largest unit first, so that the names of one program sort by time.
std::string fileStamp(SystemTime now) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    std::tm parts{};
    gmtime_r(&seconds, &parts);
    char text[64];
    std::strftime(text, sizeof text, "%Y-%m-%d-%H%M%S", &parts);
    return text;
}

}  // namespace

HangWatchdog::Sampler HangWatchdog::helperSampler(std::filesystem::path helper, std::string program,
                                                  const Clock& clock) {
    // The clock is captured by reference and must outlive the sampler.
    return [helper = std::move(helper), program = std::move(program), &clock]() -> std::vector<std::string> {
        try {
            const PrivateFolder out("clipmoor-hang");
            const std::string pid = std::to_string(::getpid());
            // Same argument order as in the crash handler: process, thread, signal, folder,
            // program, version, descriptor. On Linux the main thread's id equals the process id;
            // there is no signal and no pipe here, hence "0" and "-".
            auto child = ChildProcess::spawn(helper.string(),
                                             {pid, pid, "0", out.path().string(), program, "", "-"}, {});
            // The helper may trace this process (it keeps trying to attach until it may).
            ::prctl(PR_SET_PTRACER, child->pid(), 0, 0, 0);
            // 200 rounds of 50 ms, so the wait is limited to about 10 s.
            for (int waited = 0; waited < 200 && child->isRunning(); ++waited)
                clock.sleep(std::chrono::milliseconds(50));
            child->end(1);
            std::error_code error;
            for (const auto& entry : std::filesystem::directory_iterator(out.path(), error)) {
                if (auto text = readRegularFile(entry.path(), 1 << 20))
                    if (auto made = CrashReports::summary(*text))
                        return made->frames;
            }
        } catch (const std::exception&) {
            // No sample: the hang is still recorded, without frames.
        }
        return {};
    };
}

HangWatchdog::HangWatchdog(Settings settings, Scheduler& main, const Clock& clock, Sampler sampler)
    : settings_(std::move(settings)),
      main_(main),
      clock_(clock),
      sampler_(std::move(sampler)),
      lastBeat_(std::make_shared<std::atomic<std::int64_t>>(noBeatYet)),
      alive_(std::make_shared<std::atomic<bool>>(true)) {
    // The first beat comes from the event loop's first turn: the work of starting up before the
    // loop runs is no hang.
    scheduleBeat(std::chrono::milliseconds(0));
    thread_ = startThread([this] { watch(); });
}

HangWatchdog::~HangWatchdog() {
    *alive_ = false;
    {
        // Set under the lock, so that watch() cannot miss the wake-up between testing stopping_
        // and going to wait.
        std::lock_guard guard(lock_);
        stopping_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

void HangWatchdog::scheduleBeat(std::chrono::milliseconds delay) {
    // The beat holds only shared state, so one still queued after the watchdog is gone does nothing.
    main_.after(delay, [this, lastBeat = lastBeat_, alive = alive_] {
        // Comes first because clock_ and scheduleBeat() are reached through this, which is gone
        // once the destructor has finished.
        if (!alive->load())
            return;
        lastBeat->store(clock_.monotonic().count());
        scheduleBeat(beat);
    });
}

void HangWatchdog::watch() {
    std::unique_lock lock(lock_);
    bool hanging = false;
    std::chrono::nanoseconds hangStart{0};
    std::chrono::nanoseconds lastWrite{0};
    while (!stopping_) {
        clock_.waitUntilMonotonic(lock, wake_, clock_.monotonic() + beat);
        if (stopping_)
            break;
        const std::int64_t stamped = lastBeat_->load();
        if (stamped == noBeatYet)
            continue;
        const auto now = clock_.monotonic();
        const std::chrono::nanoseconds last{stamped};
        const auto gap = now - last;
        if (!hanging && gap >= threshold) {
            hanging = true;
            // The hang is counted from the last beat, not from its discovery: beats at 100 s and
            // 104.2 s make a final record of 4.2 s.
            hangStart = last;
            // Sampling can take seconds, so the lock is released meanwhile and the destructor can
            // set stopping_; it still has to wait for the sample when it joins.
            lock.unlock();
            frames_ = sampler_ ? sampler_() : std::vector<std::string>{};
            lock.lock();
            record_ =
                settings_.reportsFolder / (settings_.program + "-" + fileStamp(clock_.now()) + "-hang.json");
            writeRecord(gap);
            lastWrite = now;
        } else if (hanging && last > hangStart) {
            // The main thread beat again: the hang lasted until that beat.
            writeRecord(last - hangStart);
            hanging = false;
        } else if (hanging && now - lastWrite >= std::chrono::seconds(1)) {
            // Overwrites the same file about once a second, so a process killed during the hang
            // still leaves a length close to the true one.
            writeRecord(gap);
            lastWrite = now;
        }
    }
}

void HangWatchdog::writeRecord(std::chrono::nanoseconds duration) {
    JSONValue::Object record;
    record["app_name"] = settings_.program;
    record["app_version"] = settings_.version;
    record["hang_seconds"] = std::chrono::duration<double>(duration).count();
    record["frames"] = JSONValue::Array(frames_.begin(), frames_.end());
    try {
        std::error_code ignored;
        std::filesystem::create_directories(settings_.reportsFolder, ignored);
        writeFileAtomically(record_, JSONValue(std::move(record)).encode() + "\n", 0600);
    } catch (const std::exception&) {
        // A record that cannot be written is a hang not reported; the app goes on.
    }
}

}  // namespace clipmoor
