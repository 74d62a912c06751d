#pragma once
// A scriptable in-memory updater for the tests of code that drives a SoftwareUpdater. It records
// what was asked of it, keeps its flags and settings in memory, and fires the delegate callbacks
// only when told to, each through the main-thread executor (as the real one does).

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Updater/SoftwareUpdater.h"

namespace clipmoor::updater {

class FakeSoftwareUpdater : public SoftwareUpdater {
  public:
    FakeSoftwareUpdater(MainExecutor& main, UpdaterDelegate& delegate);

    // What was asked.
    int backgroundChecks = 0;
    int userChecks = 0;
    int cycleResets = 0;
    int foundUpdateInstalls = 0;
    // Times the install-immediately callback handed out by fireWillInstallOnQuit ran.
    int installNowCalls = 0;

    // Scripted state. setCanCheckForUpdates notifies observers on a change.
    void setCanCheckForUpdates(bool value);
    void setSessionInProgress(bool value) { sessionInProgress_ = value; }
    void setLastUpdateCheckDate(std::optional<SystemTime> value) { lastCheck_ = value; }

    // Callbacks, each posted to the main thread. The feed address answer is the last one asked.
    void fireFeedURLRequest();
    std::optional<std::string> lastFeedURL;
    void fireFoundValidUpdate(UpdateItem item);
    void fireNotFoundUpdate();
    void fireFailedToDownload(UpdateItem item, UpdateError error);
    void fireAbort(UpdateError error);
    void fireWillInstallUpdate(UpdateItem item);
    // The delegate's answer lands in lastInstallOnQuitAnswer.
    void fireWillInstallOnQuit(UpdateItem item);
    std::optional<bool> lastInstallOnQuitAnswer;
    void fireFinishUpdateCycle(std::optional<UpdateError> error);
    void fireWillRelaunch();

    bool canCheckForUpdates() const override { return canCheck_; }
    void observeCanCheckForUpdates(std::function<void(bool)> observer) override;
    bool sessionInProgress() const override { return sessionInProgress_; }
    std::optional<SystemTime> lastUpdateCheckDate() const override { return lastCheck_; }
    bool automaticallyChecksForUpdates() const override { return automaticChecks_; }
    void setAutomaticallyChecksForUpdates(bool value) override { automaticChecks_ = value; }
    bool automaticallyDownloadsUpdates() const override { return automaticDownloads_; }
    void setAutomaticallyDownloadsUpdates(bool value) override { automaticDownloads_ = value; }
    void checkForUpdatesInBackground() override { ++backgroundChecks; }
    void checkForUpdates() override { ++userChecks; }
    void resetUpdateCycleAfterShortDelay() override { ++cycleResets; }
    void installFoundUpdate() override { ++foundUpdateInstalls; }

  private:
    MainExecutor& main_;
    UpdaterDelegate& delegate_;
    bool canCheck_ = false;
    bool sessionInProgress_ = false;
    std::optional<SystemTime> lastCheck_;
    bool automaticChecks_ = true;
    bool automaticDownloads_ = true;
    std::vector<std::function<void(bool)>> observers_;
};

}  // namespace clipmoor::updater
