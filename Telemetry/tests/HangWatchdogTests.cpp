// The hang watchdog on a clock moved by hand and a main thread that beats only when the test says:
// a stall over 500 ms is sampled once and recorded, the record follows the hang, and the next launch
// reports it once.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

#include "DemoCore/documents/AtomicFile.h"
#include "DemoCoreTesting/ManualClock.h"
#include "Telemetry/CrashReports.h"
#include "Telemetry/HangWatchdog.h"
#include "TestSupport/BuildPaths.h"
#include "TestSupport/Eventually.h"
#include "TestSupport/TemporaryFolder.h"

namespace clipmoor {
namespace {

using namespace std::chrono_literals;
using testing::eventually;
using testing::ManualClock;
using testing::TemporaryFolder;

// A main thread that runs its timers only when the test lets it (a hung one does not).
class HeldMainThread final : public Scheduler {
  public:
    explicit HeldMainThread(ManualClock& clock) : clock_(clock) {}
    SystemTime now() const override { return clock_.now(); }
    void sleep(std::chrono::duration<double> duration) const override { clock_.sleep(duration); }
    void waitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& wake,
                   SystemTime deadline) const override {
        clock_.waitUntil(lock, wake, deadline);
    }
    void after(std::chrono::milliseconds, std::function<void()> work) override {
        std::lock_guard guard(lock_);
        pending_.push_back(std::move(work));
    }
    // Runs what is due now (each beat schedules the next one, which waits for the next call).
    void run() {
        std::deque<std::function<void()>> due;
        {
            std::lock_guard guard(lock_);
            due.swap(pending_);
        }
        for (auto& work : due)
            work();
    }

  private:
    ManualClock& clock_;
    std::mutex lock_;
    std::deque<std::function<void()>> pending_;
};

std::optional<double> recordedSeconds(const std::filesystem::path& folder) {
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        if (!entry.path().string().ends_with("-hang.json"))
            continue;
        if (auto text = readRegularFile(entry.path(), 1 << 16))
            return JSONValue::parse(*text).get("hang_seconds")->numberValue();
    }
    return std::nullopt;
}

// Catches a busy but beating main thread taken for hung, a hang not recorded (or sampled again and
// again), a record that stops at the first second, a hang whose end is not recorded, and a record
// reported at every launch.
TEST(HangWatchdog, RecordsAStallAndReportsItOnce) {
    TemporaryFolder folder;
    const auto reports = folder / "DiagnosticReports";
    ManualClock clock;
    HeldMainThread main(clock);
    std::atomic<int> samples{0};
    {
        HangWatchdog watchdog({.reportsFolder = reports, .program = "Clipmoor", .version = "1.0 (1)"}, main,
                              clock, [&] {
                                  ++samples;
                                  return std::vector<std::string>{"libc.so.6+1", "Clipmoor+42"};
                              });
        for (int i = 0; i < 10; ++i) {
            clock.advance(100ms);
            main.run();
        }
        EXPECT_EQ(samples.load(), 0);
        EXPECT_FALSE(recordedSeconds(reports));

        clock.advance(600ms);
        ASSERT_TRUE(eventually([&] { return recordedSeconds(reports).has_value(); }));
        EXPECT_EQ(samples.load(), 1);
        for (int i = 0; i < 12; ++i)
            clock.advance(100ms);
        ASSERT_TRUE(eventually([&] { return recordedSeconds(reports).value_or(0) >= 1.5; }))
            << *recordedSeconds(reports);
        main.run();  // the main thread comes back 1.8 s after its last beat
        clock.advance(100ms);
        ASSERT_TRUE(eventually([&] { return std::abs(recordedSeconds(reports).value_or(0) - 1.8) < 0.01; }))
            << *recordedSeconds(reports);
        EXPECT_EQ(samples.load(), 1);
    }
    UserDefaults defaults(folder / "defaults.json");
    const auto exceptions = CrashReports::collectNew(reports, defaults);
    ASSERT_EQ(exceptions.size(), 1u);
    EXPECT_EQ(exceptions[0].kind, "hang");
    EXPECT_EQ(exceptions[0].type, "Clipmoor+42");
    EXPECT_EQ(exceptions[0].extra.at("hang_bucket"), JSONValue("1-3s"));
    EXPECT_EQ(exceptions[0].extra.at("hang_ms"), JSONValue(1800));
    EXPECT_TRUE(CrashReports::collectNew(reports, defaults).empty());
}

// Catches start-up work before the event loop runs (windows built, services started) taken for a
// hang: the watchdog made 2 s before the loop's first turn records nothing, however often its thread
// looks meanwhile; once the loop beats, a real stall is recorded with its own length.
TEST(HangWatchdog, StartsWatchingWithTheEventLoop) {
    TemporaryFolder folder;
    const auto reports = folder / "DiagnosticReports";
    ManualClock clock;
    HeldMainThread main(clock);
    std::atomic<int> samples{0};
    HangWatchdog watchdog({.reportsFolder = reports, .program = "Clipmoor", .version = "1.0 (1)"}, main,
                          clock, [&] {
                              ++samples;
                              return std::vector<std::string>{"Clipmoor+42"};
                          });
    // The watchdog's own waits move the clock, a beat at a time, so it has looked at every step.
    const SystemTime loopStart = clock.now() + 2s;
    clock.passWaits(HangWatchdog::beat, loopStart);
    ASSERT_TRUE(eventually([&] { return clock.now() >= loopStart; }));
    EXPECT_EQ(samples.load(), 0);
    EXPECT_FALSE(recordedSeconds(reports));

    main.run();  // the loop's first turn
    clock.advance(600ms);
    ASSERT_TRUE(eventually([&] { return recordedSeconds(reports).has_value(); }));
    EXPECT_NEAR(*recordedSeconds(reports), 0.6, 0.01);
    EXPECT_EQ(samples.load(), 1);
}

}  // namespace
}  // namespace clipmoor

namespace clipmoor {
namespace {

#if defined(CLIPMOOR_CRASH_REPORT)
// Catches a sample that cannot trace the process (no PR_SET_PTRACER for the helper) or that walks
// another thread than the main one: the main thread here waits in join, inside this test program.
TEST(HangWatchdog, HelperSamplesTheMainThread) {
    const SystemClock clock;
    std::vector<std::string> frames;
    std::thread worker(
        [&] { frames = HangWatchdog::helperSampler(CLIPMOOR_CRASH_REPORT, "TelemetryTests", clock)(); });
    worker.join();
    ASSERT_FALSE(frames.empty());
    EXPECT_TRUE(std::any_of(frames.begin(), frames.end(), [](const std::string& frame) {
        return frame.starts_with("TelemetryTests+");
    })) << frames.front();
}
#endif

}  // namespace
}  // namespace clipmoor
