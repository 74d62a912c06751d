/*
 * Runs the app's service container against a real Unix socket in a temporary folder, with
 * recording fakes around it and a clock that moves by hand. Each AppCopy stands for one running
 * app; copies given the same folder compete for the same socket. A test starts the copy on its
 * main executor, waits until it is listening or giving way, then talks to it through IPCClient or
 * drives its scheduler. Container state is read and shut-down is run on that main executor, as the
 * app would do it.
 */
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "AppFeature/AppServices.h"
#include "AppFeature/activity/ActivityMonitor.h"
#include "AppTestSupport.h"
#include "IPC/UnixSocket.h"

using namespace clipmoor;

namespace {

// Finds no running app by bundle identifier, but records each process it is asked to bring forward
// and reports success.
struct NoApps final : RunningApps {
    std::vector<std::int32_t> activated;
    bool activate(std::int32_t pid) override {
        activated.push_back(pid);
        return true;
    }
    std::vector<std::int32_t> withBundleIdentifier(const std::string&) override { return {}; }
    void terminate(std::int32_t) override {}
};

// Environment checks that start no program and ask no network.
EnvironmentChecks offlineChecks() {
    // The command runner returns nothing for every program. The shift is done on a 64-bit value
    // because 50 << 30 is 53687091200, which does not fit in a 32-bit int.
    return EnvironmentChecks(
        [](const std::string&, const std::vector<std::string>&, double) { return std::nullopt; }, OSVersion{},
        {}, {"/data"},
        [](const std::string&) -> std::optional<std::int64_t> { return std::int64_t{50} << 30; },
        std::nullopt);
}

// Counts starts, which the recording telemetry does not do, and hands events and flushes on to it.
struct CountingTelemetry final : Telemetry {
    std::atomic<int> starts{0};
    test::RecordingTelemetry events;
    void start() override { ++starts; }
    void track(const TelemetryEvent& event) override { events.track(event); }
    void flush() override { events.flush(); }
};

// One flag answers for both permissions, so flipping it changes two results at once. It is atomic
// because the test thread sets it while the main executor may read it.
struct SettablePermissions final : MacPermissions {
    std::atomic<bool> granted{false};
    bool accessibilityGranted() override { return granted; }
    bool screenRecordingGranted() override { return granted; }
};

// Exports that run until the test lets them finish, counted as the media studio counts its own.
class HeldExports final : public MediaService {
  public:
    JSONValue handle(const std::string& tool, const JSONValue&) override {
        if (tool != "export")
            throw notAvailableError(tool);
        // The wait below gives up this lock while the export is held, so activeExports and
        // waitForRunning can still read the count.
        std::unique_lock guard(lock_);
        ++active_;
        // One condition variable serves two kinds of waiter, the test waiting for a count and the
        // exports waiting for release, hence notify_all and a predicate on each wait.
        changed_.notify_all();
        changed_.wait(guard, [this] { return released_; });
        --active_;
        return JSONValue::object({{"ok", true}});
    }
    std::int64_t activeExports() override {
        std::lock_guard guard(lock_);
        return active_;
    }
    std::filesystem::path libraryRoot() override { return "/nonexistent"; }

    // Waits for exactly this count while exports are arriving. The fall after release is not
    // announced, so a test that wants zero joins the export threads instead.
    void waitForRunning(std::int64_t count) {
        std::unique_lock guard(lock_);
        changed_.wait(guard, [&] { return active_ == count; });
    }
    // The flag is never set back, so an export that begins after this call returns without
    // waiting.
    void release() {
        std::lock_guard guard(lock_);
        released_ = true;
        changed_.notify_all();
    }

  private:
    std::mutex lock_;
    std::condition_variable changed_;
    std::int64_t active_ = 0;
    bool released_ = false;
};

// One app copy: its container with stand-in services on a socket in a temporary folder.
struct AppCopy {
    // Declared first, so it is destroyed last: the other members may post to it until they are
    // gone, and the destructor needs it for the shut-down.
    test::SerialExecutor main;
    test::ManualClock scheduler{test::appEpoch};
    CountingTelemetry telemetry;
    // The log has a clock of its own, so advancing the scheduler does not move the log's time.
    test::ManualClock logClock{SystemTime{}};
    DiagnosticsLog log{nullptr, nullptr, logClock};
    FolderAccess folders{[](const std::string&) { return 0; }, "/home/nobody"};
    UserDefaults defaults;
    UpdateRelaunch relaunch;
    std::unique_ptr<UpdateController> updates;
    NoApps apps;
    SettablePermissions permissions;
    std::unique_ptr<AppAnalytics> analytics;
    std::unique_ptr<AppServices> services;
    // Raised by the container's terminate callback in place of ending the test process.
    std::atomic<int> terminated{0};

    // The pid is part of the defaults file name, so two copies in one folder keep separate
    // defaults while sharing the socket. Build and pid are also what the copy says about itself to
    // others. Without a media service the copy gets the unavailable one.
    AppCopy(const std::filesystem::path& folder, std::int64_t build, std::int32_t pid,
            bool withAnalytics = false, std::shared_ptr<MediaService> media = nullptr,
            ToolRouter::Observer activity = nullptr)
        : defaults(folder / ("defaults-" + std::to_string(pid) + ".json")),
          relaunch(
              UpdateRelaunch::Environment{defaults, scheduler, nullptr, nullptr, nullptr, nullptr, pid}) {
        const std::filesystem::path socket = folder / "ipc.sock";
        // The marker path is derived from the socket path: for ipc.sock it is updating.json in the
        // same folder, which the tests look for.
        updates = std::make_unique<UpdateController>(UpdateController::Environment{
            scheduler, defaults, telemetry, relaunch, AppIdentity::release(), folder / "Clipmoor.app",
            InstallLocation::ok, UpdateMarker::url(socket), pid, "https://updates.invalid", nullptr,
            nullptr});
        PeerInfo peer{"1.0.0", build,        2,           1, (folder / "Clipmoor.app").string(),
                      pid,     std::nullopt, std::nullopt};
        // Has to exist before the container, which receives the bare pointer below; that pointer
        // is null when analytics are off.
        if (withAnalytics)
            analytics = std::make_unique<AppAnalytics>(
                AppAnalytics::Environment{telemetry, defaults, permissions, main, scheduler, {}});
        services = std::make_unique<AppServices>(
            AppServices::Dependencies{main,
                                      scheduler,
                                      telemetry,
                                      log,
                                      folders,
                                      *updates,
                                      apps,
                                      "app.clipmoor.Clipmoor",
                                      test::filmingStudio(offlineChecks()),
                                      media ? media : std::make_shared<UnavailableMedia>(folder),
                                      std::make_shared<UnavailableTool>("import_video"),
                                      std::make_shared<UnavailableTool>("send_feedback"),
                                      ToolTelemetry(
                                          std::nullopt, [](const std::string&) { return false; }, nullptr),
                                      socket,
                                      folder / "Clipmoor.app",
                                      peer,
                                      [] { return false; },
                                      [] { return std::nullopt; },
                                      std::move(activity),
                                      [this] { ++terminated; },
                                      analytics.get()});
    }
    // Shut-down runs on the main executor as in the app, and may be the second one, since some
    // tests have already called it. The container is then released by hand because terminated is
    // declared after it and would otherwise be destroyed first, although the terminate callback
    // still refers to it.
    ~AppCopy() {
        runOnMain(main, [this] { services->shutdown(); });
        services.reset();
    }

    // Starts twice on purpose, so every test that uses this also relies on the second call doing
    // nothing.
    void start() {
        runOnMain(main, [this] {
            services->start();
            services->start();
        });
    }
    // Polls the state on the main executor, up to 500 times with 10 ms between, so about 5
    // seconds. On timeout it returns starting, which fails the caller's comparison instead of
    // hanging the test.
    AppServices::State waitWhileStarting() {
        for (int i = 0; i < 500; ++i) {
            auto state = runOnMain(main, [this] { return services->state(); });
            if (state != AppServices::State::starting)
                return state;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return AppServices::State::starting;
    }
};

}  // namespace

// The reserved requests, a routed call and the not-available stand-ins, over a real socket.
TEST(AppServices, ServesReservedRequestsAndRoutesToolCalls) {
    test::TempFolder folder;
    AppCopy app(folder.path(), 118, ::getpid());
    // Left in place before the start, as if an update had just been made, so that its removal can
    // be seen below.
    UpdateMarker{123, 1, 2, std::chrono::system_clock::now()}.write(
        UpdateMarker::url(folder.path() / "ipc.sock"));
    app.start();
    ASSERT_EQ(app.waitWhileStarting(), AppServices::State::listening);
    EXPECT_EQ(app.telemetry.starts, 1) << "a second start must not start telemetry again";
    EXPECT_FALSE(std::filesystem::exists(folder.path() / "updating.json"))
        << "the marker goes once listening";

    IPCClient client((folder.path() / "ipc.sock").string(), 5000);
    IPCResponse hello = client.call("_hello", JSONValue::Object{});
    ASSERT_TRUE(hello.result);
    EXPECT_EQ(json::decode<PeerInfo>(*hello.result).build, 118);
    // The busy entry is absent, not false, when nothing is running.
    EXPECT_FALSE(hello.result->get("busy"));

    // A bundle_path of the wrong type is answered with a normal result that declines, not with an
    // error.
    IPCResponse relaunch = client.call("_relaunch_when_idle", JSONValue::object({{"bundle_path", 5}}));
    ASSERT_TRUE(relaunch.result);
    EXPECT_EQ(relaunch.result->get("accepted")->boolValue(), false);

    IPCResponse status = client.call("update_status", JSONValue::Object{});
    ASSERT_TRUE(status.result) << (status.error ? status.error->description() : "");
    EXPECT_EQ(status.result->get("state")->stringValue(), "idle");
    EXPECT_EQ(status.result->get("install_location")->stringValue(), "ok");

    // Filming tools reach the studio, which has no prepared app.
    IPCResponse tap = client.call("tap", JSONValue::Object{});
    ASSERT_TRUE(tap.error);
    EXPECT_EQ(tap.error->code, "not_prepared");

    IPCResponse doctor = client.call("doctor", JSONValue::Object{});
    ASSERT_TRUE(doctor.result);
    EXPECT_EQ((*doctor.result->get("checks")->asArray())[0].get("id")->stringValue(), "app");

    auto reading = app.services->toolActivity().read();
    EXPECT_EQ(reading.inFlight, 0);
    EXPECT_TRUE(reading.last) << "routed calls are counted";
    // Five calls were made; _hello, _relaunch_when_idle and update_status leave no entry, so tap
    // and doctor account for the 2.
    EXPECT_EQ(app.log.recent().size(), 2u) << "reserved requests are not logged";
}

// Two copies must never both serve: the second gives way to an equal build, and the socket of the
// first stays in place after the second has quit.
TEST(AppServices, SecondCopyOfEqualBuildGivesWay) {
    test::TempFolder folder;
    AppCopy first(folder.path(), 118, ::getpid());
    first.start();
    ASSERT_EQ(first.waitWhileStarting(), AppServices::State::listening);
    {
        // Lives in an inner scope so that its destructor, with its shut-down, has run before the
        // first copy's socket is checked. The shifted pid tells the two apart, as both live in
        // this one process.
        AppCopy second(folder.path(), 118, ::getpid() + 100000);
        second.start();
        EXPECT_EQ(second.waitWhileStarting(), AppServices::State::givingWay);
        EXPECT_EQ(second.terminated, 1);
        // NoApps finds nothing by bundle identifier, so the first copy's pid cannot have come from
        // that lookup.
        EXPECT_EQ(second.apps.activated, std::vector<std::int32_t>{::getpid()});
    }
    EXPECT_TRUE(std::filesystem::exists(folder.path() / "ipc.sock"));
    // The file alone would not prove that anyone still answers on it, so a request is made as
    // well.
    IPCClient client((folder.path() / "ipc.sock").string(), 5000);
    EXPECT_TRUE(client.call("_hello", JSONValue::Object{}).result);
}

// A copy that accepts connections but never answers is alive: this copy must not serve beside it.
TEST(AppServices, SilentCopyIsTreatedAsAlive) {
    test::TempFolder folder;
    // Nothing here accepts or reads. The system still completes connections into the listen queue,
    // so connecting succeeds and the answer never comes. The listener has to stay in scope until
    // the end of the test.
    auto listener = UnixSocket::listen((folder.path() / "ipc.sock").string(), 8);
    AppCopy app(folder.path(), 118, ::getpid());
    app.start();
    EXPECT_EQ(app.waitWhileStarting(), AppServices::State::givingWay);
    EXPECT_TRUE(std::filesystem::exists(folder.path() / "ipc.sock"));
}

// Shut-down reports the session and flushes; the socket file goes with the server.
TEST(AppServices, ShutdownStopsServerAndFlushes) {
    test::TempFolder folder;
    AppCopy app(folder.path(), 118, ::getpid());
    app.start();
    ASSERT_EQ(app.waitWhileStarting(), AppServices::State::listening);
    // The clock moves only here, so the session is 59.9 seconds long. The report below expects 59:
    // whole seconds, cut off and not rounded.
    app.scheduler.advance(std::chrono::milliseconds(59'900));
    runOnMain(app.main, [&] { app.services->shutdown(); });
    EXPECT_FALSE(std::filesystem::exists(folder.path() / "ipc.sock"));
    auto events = app.telemetry.events.events();
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back().name, "app_quit");
    EXPECT_EQ(events.back().properties.at("session_seconds"), JSONValue(59));
    // Read before the destructor runs shut-down a second time.
    EXPECT_EQ(app.telemetry.events.flushes, 1);
}

// Start reports the launch and starts the permission watch on the scheduler; shut-down stops the
// watch before the session is reported, so no pass runs after it.
TEST(AppServices, StartsLaunchAnalyticsAndStopsTheWatchAtShutdown) {
    test::TempFolder folder;
    AppCopy app(folder.path(), 118, ::getpid(), true);
    app.start();
    // Waits for the work that start posted, which is enough here: the launch reports do not depend
    // on the server listening.
    app.main.drain();
    EXPECT_EQ(app.telemetry.events.names(),
              (std::vector<std::string>{"app_launched", "permission_result", "permission_result"}))
        << "one launch report and one first pass, also when start is called twice";

    app.permissions.granted = true;
    // Both permissions changed, so the pass adds one event for each: 3 + 2 = 5.
    runOnMain(app.main, [&] { app.scheduler.advance(std::chrono::seconds(20)); });
    EXPECT_EQ(app.telemetry.events.names().size(), 5u) << "the next pass sees both permissions granted";

    runOnMain(app.main, [&] { app.services->shutdown(); });
    // Gives a pass something to report. Without this change a watch that was still running would
    // find nothing new and stay silent, and the check below would prove nothing.
    app.permissions.granted = false;
    runOnMain(app.main, [&] { app.scheduler.advance(std::chrono::seconds(60)); });
    const auto names = app.telemetry.events.names();
    EXPECT_EQ(names.back(), "app_quit") << "no permission pass after shut-down";
}

// A ready update never installs while an export runs, however long the wait; once the last export
// has finished the next tick installs it, once.
TEST(AppServices, UpdateWaitsForRunningExports) {
    test::TempFolder folder;
    // Shared between the test and the copy: the copy counts the exports while the test starts and
    // releases them.
    auto media = std::make_shared<HeldExports>();
    AppCopy app(folder.path(), 118, ::getpid(), false, media);
    app.start();
    ASSERT_EQ(app.waitWhileStarting(), AppServices::State::listening);

    // Two exports on request threads of their own, as the media studio runs them.
    std::vector<std::jthread> exports;
    for (int i = 0; i < 2; ++i)
        exports.emplace_back([&] { media->handle("export", JSONValue::Object{}); });
    // Both exports must be counted before the first tick, or the update could find the app idle
    // and install.
    media->waitForRunning(2);

    // A plain int is enough because the callback and the checks run in closures on the main
    // executor.
    int installs = 0;
    const auto marker = UpdateMarker::url(folder.path() / "ipc.sock");
    runOnMain(app.main, [&] {
        app.updates->willInstallOnQuit({"1.1.0", "120"}, [&] { ++installs; });
        // Advancing by zero runs what is already due without moving the time.
        app.scheduler.advance(std::chrono::milliseconds(0));
        // 4 * 60 * 24 makes 5760 ticks, each with the clock moved on by one interval, so a limit
        // on the waiting time would show up as an install.
        for (int tick = 0; tick < 4 * 60 * 24; ++tick) {
            app.scheduler.advance(UpdateController::tickInterval);
            app.updates->tick();
        }
    });
    // Shows that the container's snapshot takes its number from the media service, which is what
    // holds the update back.
    EXPECT_EQ(runOnMain(app.main, [&] { return app.services->activitySnapshot().exportsRunning; }), 2);
    runOnMain(app.main, [&] {
        EXPECT_EQ(installs, 0);
        EXPECT_EQ(app.updates->phase(), UpdateController::Phase::readyToInstall);
        EXPECT_EQ(app.updates->waitingReason(), "an export is running");
    });
    EXPECT_FALSE(std::filesystem::exists(marker)) << "no install begun";

    media->release();
    // Destroying the threads joins them, so both exports have lowered the count before it is read
    // as 0.
    exports.clear();
    EXPECT_EQ(runOnMain(app.main, [&] { return app.services->activitySnapshot().exportsRunning; }), 0);
    runOnMain(app.main, [&] {
        app.updates->tick();
        app.scheduler.advance(std::chrono::milliseconds(0));
        // The second round of tick and due work checks that the install callback is not called
        // again: installs has to stay at 1.
        app.updates->tick();
        app.scheduler.advance(std::chrono::milliseconds(0));
        EXPECT_EQ(installs, 1);
        EXPECT_EQ(app.updates->phase(), UpdateController::Phase::installing);
    });
    EXPECT_TRUE(std::filesystem::exists(marker));
}

// The router's reports reach the activity monitor on the main thread, and the user's stop sends
// end_take through the router from a worker: this studio has no take, so it refuses, the monitor
// keeps the take recording and the Stop button comes back.
TEST(AppServices, ReportsReachTheActivityMonitorAndItsStopGoesThroughTheRouter) {
    test::TempFolder folder;
    UserDefaults defaults(folder.path() / "activity.json");
    // Declared before the copy because the copy's observer refers to it, and empty at first
    // because it needs the copy's scheduler.
    std::optional<ActivityMonitor> monitor;
    AppCopy app(folder.path(), 118, ::getpid(), false, nullptr,
                [&monitor](const ToolActivity& report) { monitor->record(report); });
    // Filled before the start, so no report can reach the observer while the monitor is still
    // empty.
    runOnMain(app.main, [&] { monitor.emplace(defaults, app.scheduler); });
    app.start();
    ASSERT_EQ(app.waitWhileStarting(), AppServices::State::listening);

    IPCClient client((folder.path() / "ipc.sock").string(), 5000);
    ASSERT_TRUE(client.call("doctor", JSONValue::Object{}).result);
    EXPECT_TRUE(client.call("update_status", JSONValue::Object{}).result);
    // Takes all values in one closure on the main executor, so they belong to the same moment. The
    // log must not be empty, since its front entry, the newest, is read.
    auto seen = [&] {
        return runOnMain(app.main, [&] {
            return std::make_tuple(monitor->counter(), monitor->log().front().tool, monitor->log().front().ok,
                                   monitor->runningTool(), monitor->takeTitle(), monitor->stopping());
        });
    };
    EXPECT_EQ(seen(), std::make_tuple(1, std::string("doctor"), true, std::optional<std::string>(),
                                      std::optional<std::string>(), false))
        << "update_status is answered before the router";

    BlockingPool pool(1);
    std::promise<void> over;
    runOnMain(app.main, [&] {
        // The stop goes to the pool's worker, which leaves the main executor free to take the
        // report that the same call produces.
        monitor->setStopTake(stopTakeOnWorker([&app] { app.services->stopTake(); }, pool, app.main));
        // A hand-made report of a finished start_take makes the monitor believe in a take called
        // "Demo" that the studio does not have.
        monitor->record(ToolActivity{ToolActivity::Kind::finished,
                                     "start_take",
                                     JSONValue::object({{"title", "Demo"}}),
                                     JSONValue::Object{},
                                     {}});
        monitor->stop([&over] { over.set_value(); });
    });
    // The time limit turns a stop that never completes into a failure instead of a hang.
    ASSERT_EQ(over.get_future().wait_for(std::chrono::seconds(30)), std::future_status::ready);
    // The count is 3: doctor, the hand-made start_take and the refused end_take. The title stays
    // "Demo" because the take was not ended.
    EXPECT_EQ(seen(), std::make_tuple(3, std::string("end_take"), false, std::optional<std::string>(),
                                      std::optional<std::string>("Demo"), false));
    // Destroyed on the main executor, where it was made and used. No report may follow, since the
    // observer would then reach an empty monitor.
    runOnMain(app.main, [&] { monitor.reset(); });
}
