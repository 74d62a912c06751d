/*
 * A hand-driven updater that does no network or disk work: each fire method queues one delegate
 * callback on the given executor, and the results land in public fields once that callback has
 * run. The queued fire callbacks hold a pointer to this object and reach the delegate by
 * reference, so both must outlive them.
 */
#include "Updater/FakeSoftwareUpdater.h"

#include <utility>

namespace clipmoor::updater {

FakeSoftwareUpdater::FakeSoftwareUpdater(MainThread mainThread, UpdaterDelegate& delegate)
    : mainThread_(std::move(mainThread)), delegate_(delegate) {}

void FakeSoftwareUpdater::setCanCheckForUpdates(bool value) {
    // Setting the same value again notifies nobody.
    if (canCheck_ == value)
        return;
    canCheck_ = value;
    for (const auto& observer : observers_) {
        // Observer and value are copied into the task, so setting true then false queues both
        // values instead of reading the latest one twice.
        mainThread_([observer, value] { observer(value); });
    }
}

void FakeSoftwareUpdater::observeCanCheckForUpdates(std::function<void(bool)> observer) {
    observers_.push_back(observer);
    // A new observer is told the current value without waiting for a change.
    mainThread_([observer, value = canCheck_] { observer(value); });
}

void FakeSoftwareUpdater::fireFeedURLRequest() {
    mainThread_([this] { lastFeedURL = delegate_.feedURL(); });
}

void FakeSoftwareUpdater::fireFoundValidUpdate(UpdateItem item) {
    mainThread_([this, item = std::move(item)] { delegate_.didFindValidUpdate(item); });
}

void FakeSoftwareUpdater::fireNotFoundUpdate() {
    mainThread_([this] { delegate_.didNotFindUpdate(); });
}

void FakeSoftwareUpdater::fireFailedToDownload(UpdateItem item, UpdateError error) {
    mainThread_([this, item = std::move(item), error = std::move(error)] {
        delegate_.didFailToDownload(item, error);
    });
}

void FakeSoftwareUpdater::fireAbort(UpdateError error) {
    mainThread_([this, error = std::move(error)] { delegate_.didAbort(error); });
}

void FakeSoftwareUpdater::fireWillInstallUpdate(UpdateItem item) {
    mainThread_([this, item = std::move(item)] { delegate_.willInstallUpdate(item); });
}

void FakeSoftwareUpdater::fireWillInstallOnQuit(UpdateItem item) {
    mainThread_([this, item = std::move(item)] {
        // The install action handed over only counts its calls, so a caller can check whether and
        // how often the delegate used it.
        lastInstallOnQuitAnswer = delegate_.willInstallOnQuit(item, [this] { ++installNowCalls; });
    });
}

void FakeSoftwareUpdater::fireFinishUpdateCycle(std::optional<UpdateError> error) {
    mainThread_([this, error = std::move(error)] { delegate_.didFinishUpdateCycle(error); });
}

void FakeSoftwareUpdater::fireWillRelaunch() {
    mainThread_([this] { delegate_.willRelaunchApplication(); });
}

}  // namespace clipmoor::updater
