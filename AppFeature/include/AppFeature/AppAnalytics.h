#pragma once
// Anonymous launch analytics: one event per launch, one when the version changed since the
// previous launch, and one whenever the Accessibility or Screen Recording permission is first seen
// or changes. Events go to the telemetry facade, which decides whether they are sent.

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "DemoCore/doctor/FilmingPermissions.h"
#include "DemoCore/time/Lifetime.h"
#include "DemoCore/time/MainThread.h"
#include "Identity/AppIdentity.h"
#include "Identity/UserDefaults.h"
#include "Telemetry/InstallFacts.h"
#include "Telemetry/InstallState.h"
#include "Telemetry/TelemetryEvent.h"

namespace clipmoor {

// The running permission watch; cancelling it (or dropping it) stops it before its next pass.
class PermissionWatch {
  public:
    PermissionWatch() = default;
    explicit PermissionWatch(std::shared_ptr<std::atomic<bool>> cancelled)
        : cancelled_(std::move(cancelled)) {}
    PermissionWatch(PermissionWatch&&) = default;
    PermissionWatch& operator=(PermissionWatch&& other) noexcept;
    ~PermissionWatch() { cancel(); }

    void cancel();

  private:
    std::shared_ptr<std::atomic<bool>> cancelled_;
};

class AppAnalytics {
  public:
    struct Environment {
        Telemetry& telemetry;
        UserDefaults& defaults;
        MacPermissions& permissions;
        MainExecutor& main;
        Scheduler& scheduler;
        // Folders whose presence marks a package-manager install.
        std::vector<std::filesystem::path> caskFolders = standardCaskFolders();
    };

    static constexpr std::chrono::seconds permissionPollInterval{20};
    static std::vector<std::filesystem::path> standardCaskFolders();

    explicit AppAnalytics(Environment environment) : e_(std::move(environment)) {}

    // "<short version> (<build>)", each "0" when missing or not text.
    static std::string versionString(const std::filesystem::path& bundle);

    // Records "update_installed" when the version changed since the previous launch, then
    // "app_launched". Once per process.
    void trackLaunch(const std::filesystem::path& bundle);

    // The events for the given (permission, granted) pairs against the state stored under
    // "TelemetryPermissionState", which it updates. Throws std::filesystem::filesystem_error when
    // the changed state cannot be stored.
    static std::vector<TelemetryEvent> permissionEvents(
        const std::vector<std::pair<std::string, bool>>& pairs, UserDefaults& defaults);

    // Main thread. Posts a pass over the permissions, then repeats it every 20 s on the scheduler
    // until the returned watch is cancelled.
    PermissionWatch watchPermissions();

  private:
    void pass(const std::shared_ptr<std::atomic<bool>>& cancelled);

    Environment e_;
    Lifetime<AppAnalytics> alive_{this};
};

}  // namespace clipmoor
