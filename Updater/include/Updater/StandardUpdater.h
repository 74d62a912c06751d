#pragma once
// The real updater: checks the feed (hourly when automatic checks are on, and on request),
// downloads and verifies an archive, stages it beside the installed bundle, offers it to the
// delegate for installation, swaps it in and relaunches.
//
// Threads: network and disk work run on one worker thread, the hourly schedule on another; every
// delegate and user-driver callback and every observer runs through the main-thread executor. The
// public operations are called on the main thread.

#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "DemoCore/net/HttpClient.h"
#include "Updater/SoftwareUpdater.h"

namespace clipmoor::updater {

// Where the updater keeps its settings: the app's key/value store. Values are text. A write may
// throw; the updater then tells its log and goes on.
struct UpdaterSettingsStore {
    std::function<std::optional<std::string>(const std::string& key)> read;
    std::function<void(const std::string& key, const std::string& value)> write;
};

// Keys in that store: "true"/"false", and seconds since 1970 for the last check.
inline constexpr const char* automaticChecksKey = "UpdateAutomaticallyChecks";
inline constexpr const char* automaticDownloadsKey = "UpdateAutomaticallyDownloads";
inline constexpr const char* lastCheckKey = "UpdateLastCheckTime";

struct UpdaterEnvironment {
    // The thread that owns the update controller (the app's main thread; a manual queue in tests);
    // outlives the updater.
    MainExecutor* main = nullptr;
    // The installed app bundle that updates replace (the running one).
    std::filesystem::path bundle;
    std::int64_t runningBuild = 0;
    // Base64 Ed25519 key of the build; empty refuses every update.
    std::string publicKey;
    UpdaterSettingsStore settings;
    // Where failures that end nothing are told (a setting that could not be stored).
    std::function<void(const std::string&)> log;
    // The wall clock of the schedule, injected so tests move time by hand.
    std::shared_ptr<const Clock> clock = std::make_shared<SystemClock>();
    // Ends the app through its normal quit path once the relaunch waiter runs; called on the main
    // thread.
    std::function<void()> terminateApplication;
    // The process whose end the relaunch waits for; 0 means this one.
    pid_t relaunchAfterPid = 0;
    std::chrono::seconds checkInterval = std::chrono::hours(1);
    // How soon after resetUpdateCycleAfterShortDelay the next scheduled check comes.
    std::chrono::seconds resetDelay = std::chrono::seconds(5);
    net::FetchLimits feedLimits{std::chrono::seconds(15), std::chrono::seconds(30)};
    net::FetchLimits archiveLimits{std::chrono::seconds(15), std::chrono::minutes(10)};
};

class StandardUpdater : public SoftwareUpdater {
  public:
    // Starts at once: removes what earlier runs left beside the bundle and starts the schedule.
    // The delegate and the user driver must outlive the updater.
    StandardUpdater(UpdaterEnvironment environment, UpdaterDelegate& delegate, UpdaterUserDriver& userDriver);
    // Stops both threads (a transfer in flight is cancelled); callbacks not yet run are dropped.
    ~StandardUpdater() override;
    StandardUpdater(const StandardUpdater&) = delete;
    StandardUpdater& operator=(const StandardUpdater&) = delete;

    bool canCheckForUpdates() const override;
    void observeCanCheckForUpdates(std::function<void(bool)> observer) override;
    bool sessionInProgress() const override;
    std::optional<SystemTime> lastUpdateCheckDate() const override;
    bool automaticallyChecksForUpdates() const override;
    void setAutomaticallyChecksForUpdates(bool value) override;
    bool automaticallyDownloadsUpdates() const override;
    void setAutomaticallyDownloadsUpdates(bool value) override;
    void checkForUpdatesInBackground() override;
    void checkForUpdates() override;
    void resetUpdateCycleAfterShortDelay() override;
    void installFoundUpdate() override;

    class Core;

  private:
    std::shared_ptr<Core> core_;
};

}  // namespace clipmoor::updater
