#pragma once
// The app's one update controller, confined to the main thread. It drives the update framework,
// mirrors its progress as a phase, and installs only when nobody is using the app: no take
// recording, no agent call or export running, no agent working in the last ten minutes and the
// user away. Besides the feed, an updated MCP server can ask the app to reopen as a newer bundle,
// and a bundle replaced on disk is noticed by the tick (15 seconds unless set); all three end in the same
// idle-gated relaunch.

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "AppFeature/InstallLocation.h"
#include "AppFeature/ToolActivity.h"
#include "AppFeature/UpdateRelaunch.h"
#include "DemoCore/json/JSONValue.h"
#include "DemoCore/time/Lifetime.h"
#include "DemoCore/time/MainThread.h"
#include "Identity/AppIdentity.h"
#include "Identity/BundleVersion.h"
#include "Identity/UserDefaults.h"
#include "Telemetry/TelemetryEvent.h"
#include "Updater/SoftwareUpdater.h"

namespace clipmoor {

class UpdateController final : public updater::UpdaterDelegate {
  public:
    enum class Phase {
        disabled,
        idle,
        checking,
        downloading,
        available,
        failed,
        installing,
        upToDate,
        readyToInstall
    };

    static constexpr std::chrono::seconds tickInterval{15};
    static constexpr std::chrono::seconds checkInterval{600};

    using UpdaterFactory =
        std::function<std::unique_ptr<updater::SoftwareUpdater>(updater::UpdaterDelegate&)>;

    struct Environment {
        Scheduler& scheduler;
        UserDefaults& defaults;
        Telemetry& telemetry;
        UpdateRelaunch& relaunch;
        AppIdentity identity;
        // The bundle the app was launched from.
        std::filesystem::path bundle;
        InstallLocation location = InstallLocation::ok;
        // "updating.json" beside the socket.
        std::filesystem::path markerFile;
        std::int32_t pid = 0;
        // The HTTPS base address of the update service.
        std::string updateHost;
        // Creates the framework's updater with this controller as its delegate; empty when the
        // framework is not part of the build.
        UpdaterFactory makeUpdater;
        std::function<bool()> appIsActive;
        // How often the controller looks for a bundle replaced on disk and for an idle moment to
        // install; tests of the built app shorten it.
        std::chrono::milliseconds tick = tickInterval;
    };

    explicit UpdateController(Environment environment);
    ~UpdateController() override;
    UpdateController(const UpdateController&) = delete;
    UpdateController& operator=(const UpdateController&) = delete;

    static std::string_view rawValue(Phase phase);
    static std::optional<Phase> phaseFrom(std::string_view text);

    // Observers run on the main thread after an observable field really changed.
    void observe(std::function<void()> observer);

    bool canCheckForUpdates() const { return canCheckForUpdates_; }
    Phase phase() const { return phase_; }
    const std::optional<BundleVersion>& available() const { return available_; }
    const std::optional<std::string>& lastError() const { return lastError_; }
    const std::optional<SystemTime>& lastCheck() const { return lastCheck_; }
    const std::optional<std::string>& waitingReason() const { return waitingReason_; }
    const BundleVersion& running() const { return running_; }
    InstallLocation location() const { return environment_.location; }
    bool isInstallPending() const { return installNow_ || relaunchTarget_; }
    bool updatesEnabled() const { return updater_ != nullptr; }

    // Set by the service container; returns what holds an install back now.
    void setActivity(std::function<ActivitySnapshot()> activity) { activity_ = std::move(activity); }

    void checkIfDue(SystemTime now);
    bool relaunchWhenIdle(const std::filesystem::path& bundle);
    // `done` runs once: at the end of the update cycle, after `timeout`, or at once without
    // waiting.
    void checkInBackground(bool wait, std::chrono::milliseconds timeout, std::function<void()> done);
    void requestInstall(std::function<void(std::string)> done);
    void tick();
    void performInstall(bool background);
    void checkForUpdates();

    bool automaticChecks() const;
    void setAutomaticChecks(bool value);
    bool automaticInstall() const;
    void setAutomaticInstall(bool value);

    // Update feed and channel.
    static std::string channel(const UserDefaults& defaults, const std::filesystem::path& bundle);
    static std::string feedURL(const UserDefaults& defaults, const std::filesystem::path& bundle,
                               const std::string& updateHost);
    std::string channel() const;
    void setChannel(const std::string& value);

    // The update_status tool and the settings pane's line.
    void updateStatus(const JSONValue& arguments, std::function<void(JSONValue)> done);
    JSONValue statusJSON() const;
    std::string nextStep() const;
    std::string statusText() const;

    // The framework's callbacks.
    std::string feedURL() override;
    void didFindValidUpdate(const updater::UpdateItem& item) override;
    void didNotFindUpdate() override;
    void didFailToDownload(const updater::UpdateItem& item, const updater::UpdateError& error) override;
    void didAbort(const updater::UpdateError& error) override;
    void willInstallUpdate(const updater::UpdateItem& item) override;
    bool willInstallOnQuit(const updater::UpdateItem& item, std::function<void()> installNow) override;
    void didFinishUpdateCycle(const std::optional<updater::UpdateError>& error) override;
    void willRelaunchApplication() override;

  private:
    template <class T>
    void assign(T& field, T value);
    void notify();
    void scheduleTick();
    void resumeCycleWaiters();
    void telemetryError(const updater::UpdateError& error, const std::string& stage);
    ActivitySnapshot snapshot() const;
    std::string versionOrDefault() const;

    Environment environment_;
    bool canCheckForUpdates_ = false;
    Phase phase_ = Phase::idle;
    std::optional<BundleVersion> available_;
    std::optional<std::string> lastError_;
    std::optional<SystemTime> lastCheck_;
    std::optional<std::string> waitingReason_;
    BundleVersion running_;
    std::function<ActivitySnapshot()> activity_;
    std::unique_ptr<updater::SoftwareUpdater> updater_;
    std::function<void()> installNow_;
    std::optional<std::filesystem::path> relaunchTarget_;
    std::optional<SystemTime> waitingSince_;
    std::vector<std::function<void()>> cycleWaiters_;
    bool performing_ = false;
    std::vector<std::function<void()>> observers_;
    // Timers and delayed work hold this weakly and do nothing once the controller is gone.
    Lifetime<UpdateController> alive_;
};

}  // namespace clipmoor
