#pragma once
// A main thread of the tests' own: a worker thread that runs posted closures in order, and a clock
// with timers that tests move by hand.

#include <unistd.h>

#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>
#include <string>
#include <thread>

#include "AppFeature/Services.h"
#include "DemoCore/doctor/EnvironmentChecks.h"
#include "DemoCore/time/MainThread.h"
#include "DemoCoreTesting/ManualClock.h"
#include "Telemetry/TelemetryEvent.h"
#include "TestSupport/TemporaryFolder.h"

namespace clipmoor::test {

// The machine as the doctor sees it: the environment checks as given, one display, both
// permissions granted, a working automation tool and no projects.
class ChecksEnvironment final : public StudioEnvironment {
  public:
    explicit ChecksEnvironment(EnvironmentChecks checks) : checks_(std::move(checks)) {}
    std::vector<FoundProject> searchProjects(const std::filesystem::path&,
                                             const std::filesystem::path&) override {
        return {};
    }
    std::optional<std::vector<std::string>> schemes(const std::string&) override { return std::nullopt; }
    std::vector<std::filesystem::path> unsearchedFolders(const std::filesystem::path&,
                                                         const std::filesystem::path&) override {
        return {};
    }
    std::vector<DoctorCheck> environmentChecks(EnvironmentChecks::IOSRows ios,
                                               const std::vector<std::filesystem::path>&) override {
        return checks_.run(ios);
    }
    DoctorCheck automationToolCheck() override { return row("axe"); }
    DoctorCheck permissionsCheck() override { return row("permissions"); }
    DoctorCheck displaysCheck() override { return row("displays"); }
    std::optional<ToolError> projectProblem(const std::string&, const std::optional<std::string>&,
                                            const std::optional<std::vector<std::string>>&) override {
        return std::nullopt;
    }

  private:
    static DoctorCheck row(std::string id) {
        return DoctorCheck{id, id, DoctorCheck::Status::ok, "fine", std::nullopt};
    }
    EnvironmentChecks checks_;
};

// The app's studio service with no drivers (every preparation is "not_implemented").
inline std::shared_ptr<FilmingStudio> filmingStudio(EnvironmentChecks checks) {
    static const SystemClock clock;
    return std::make_shared<FilmingStudio>(
        Studio::Dependencies{.settings = {},
                             .drivers = std::make_shared<UnavailableDrivers>(),
                             .ownership = SessionOwnership::standard(),
                             .clock = clock,
                             .folders = nullptr,
                             .home = "/tmp",
                             .doctor = {},
                             .environment = std::make_shared<ChecksEnvironment>(std::move(checks))});
}

class SerialExecutor final : public MainExecutor {
  public:
    SerialExecutor() : thread_([this](std::stop_token stop) { loop(stop); }) {}
    ~SerialExecutor() override {
        thread_.request_stop();
        wake_.notify_all();
    }
    void post(std::function<void()> work) override {
        {
            std::lock_guard guard(lock_);
            queue_.push_back(std::move(work));
        }
        wake_.notify_all();
    }
    // Waits until everything posted so far has run (also once waits have stopped: this thread
    // still runs what is posted).
    void drain() {
        std::promise<void> done;
        post([&done] { done.set_value(); });
        done.get_future().wait();
    }

  private:
    void loop(std::stop_token stop) {
        std::unique_lock guard(lock_);
        while (!stop.stop_requested()) {
            wake_.wait(guard, stop, [this] { return !queue_.empty(); });
            while (!queue_.empty()) {
                auto work = std::move(queue_.front());
                queue_.pop_front();
                guard.unlock();
                work();
                guard.lock();
            }
        }
    }
    std::mutex lock_;
    std::condition_variable_any wake_;
    std::deque<std::function<void()>> queue_;
    std::jthread thread_;
};

// Runs every posted closure at once, on the posting thread: for tests whose thread is the main
// thread.
class InlineExecutor final : public MainExecutor {
  public:
    void post(std::function<void()> work) override { work(); }
};

// Posted work waits until the test runs it, on the test's own thread (the main thread). Safe to
// post from any thread.
class QueueExecutor final : public MainExecutor {
  public:
    void post(std::function<void()> work) override {
        std::lock_guard guard(lock_);
        queue_.push_back(std::move(work));
    }
    // Runs what was posted, and what that posts in turn, until nothing is left.
    void runAll() {
        while (auto work = next())
            work();
    }

  private:
    std::function<void()> next() {
        std::lock_guard guard(lock_);
        if (queue_.empty())
            return {};
        auto work = std::move(queue_.front());
        queue_.pop_front();
        return work;
    }
    std::mutex lock_;
    std::deque<std::function<void()>> queue_;
};

// Where the app's tests start their clock (2026), so that dates in files read as recent.
inline constexpr SystemTime appEpoch = SystemTime(std::chrono::hours(24 * 365 * 56));

class RecordingTelemetry final : public Telemetry {
  public:
    void track(const TelemetryEvent& event) override {
        std::lock_guard guard(lock_);
        events_.push_back(event);
    }
    void flush() override { ++flushes; }
    std::vector<TelemetryEvent> events() const {
        std::lock_guard guard(lock_);
        return events_;
    }
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (const auto& event : events())
            out.push_back(event.name);
        return out;
    }
    int flushes = 0;

  private:
    mutable std::mutex lock_;
    std::vector<TelemetryEvent> events_;
};

using TempFolder = ::clipmoor::testing::TemporaryFolder;
using ManualClock = ::clipmoor::testing::ManualClock;

// Writes X.app/Contents/Info.plist with the given keys.
inline std::filesystem::path makeBundle(const std::filesystem::path& folder, const std::string& name,
                                        const std::string& bundleID, const std::string& version,
                                        const std::string& build) {
    const std::filesystem::path bundle = folder / name;
    std::filesystem::create_directories(bundle / "Contents" / "MacOS");
    std::ofstream plist(bundle / "Contents" / "Info.plist");
    plist << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
          << "<key>CFBundleIdentifier</key><string>" << bundleID << "</string>"
          << "<key>CFBundleShortVersionString</key><string>" << version << "</string>"
          << "<key>CFBundleVersion</key><string>" << build << "</string></dict></plist>\n";
    return bundle;
}

}  // namespace clipmoor::test
