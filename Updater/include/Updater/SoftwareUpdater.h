#pragma once
// The software-update framework the app's update controller drives: reads a signed feed, downloads
// and verifies an archive before unpacking it, swaps the new bundle in atomically and relaunches.
// Every delegate callback is delivered through the main-thread executor given at creation.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "DemoCore/time/MainThread.h"

namespace clipmoor::updater {

// Errors of the framework's own domain ("updater"); code 1001 means no update was found.
struct UpdateError {
    static constexpr const char* ownDomain = "updater";
    static constexpr std::int64_t noUpdateFound = 1001;
    // The other codes of the own domain.
    static constexpr std::int64_t feedFailed = 1000;        // the feed could not be fetched or is malformed
    static constexpr std::int64_t downloadFailed = 2001;    // the archive could not be fetched whole
    static constexpr std::int64_t signatureInvalid = 3001;  // no key to verify with, or a wrong signature
    static constexpr std::int64_t archiveRefused = 3002;    // an entry that could leave the unpack folder
    static constexpr std::int64_t bundleRefused = 3003;     // the unpacked app is not a valid newer copy
    static constexpr std::int64_t installFailed = 4001;
    static constexpr std::int64_t relaunchFailed = 4002;

    std::string domain = ownDomain;
    std::int64_t code = 0;
    std::string localizedDescription;

    bool isNoUpdateFound() const { return domain == ownDomain && code == noUpdateFound; }
};

// One entry of the feed.
struct UpdateItem {
    std::string displayVersion;  // e.g. "2.1.0"
    std::string version;         // the build number as text, e.g. "45"
};

class UpdaterDelegate {
  public:
    virtual ~UpdaterDelegate() = default;

    virtual std::string feedURL() = 0;
    virtual void didFindValidUpdate(const UpdateItem& item) = 0;
    virtual void didNotFindUpdate() = 0;
    virtual void didFailToDownload(const UpdateItem& item, const UpdateError& error) = 0;
    virtual void didAbort(const UpdateError& error) = 0;
    virtual void willInstallUpdate(const UpdateItem& item) = 0;
    // The update is ready; returning true means the delegate decides when `installNow` runs.
    virtual bool willInstallOnQuit(const UpdateItem& item, std::function<void()> installNow) = 0;
    virtual void didFinishUpdateCycle(const std::optional<UpdateError>& error) = 0;
    virtual void willRelaunchApplication() = 0;
    virtual bool supportsGentleScheduledUpdateReminders() { return true; }
};

// The user-facing side (the update window); the app's UI implements it.
class UpdaterUserDriver {
  public:
    virtual ~UpdaterUserDriver() = default;
    virtual void showUpdateWindow(const std::optional<UpdateItem>& found,
                                  const std::optional<UpdateError>& error) = 0;
};

class SoftwareUpdater {
  public:
    virtual ~SoftwareUpdater() = default;

    // Observable flag: a check can be started now. The observer runs on the main thread.
    virtual bool canCheckForUpdates() const = 0;
    virtual void observeCanCheckForUpdates(std::function<void(bool)> observer) = 0;

    virtual bool sessionInProgress() const = 0;
    virtual std::optional<SystemTime> lastUpdateCheckDate() const = 0;

    virtual bool automaticallyChecksForUpdates() const = 0;
    virtual void setAutomaticallyChecksForUpdates(bool value) = 0;
    virtual bool automaticallyDownloadsUpdates() const = 0;
    virtual void setAutomaticallyDownloadsUpdates(bool value) = 0;

    // A check without a window (unless the framework decides to show one).
    virtual void checkForUpdatesInBackground() = 0;
    // A check on the user's request, which shows the update window.
    virtual void checkForUpdates() = 0;
    virtual void resetUpdateCycleAfterShortDelay() = 0;
    // The update window's "install" choice: installs the update found last (downloading and
    // verifying it first when that has not happened yet) and relaunches. Nothing when none was found.
    virtual void installFoundUpdate() = 0;
};

}  // namespace clipmoor::updater
