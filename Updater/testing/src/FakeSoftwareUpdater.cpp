/*
 * Turns each fire call into a task on the main executor, so the delegate hears nothing until that
 * executor runs. These tasks hold a pointer to the fake, which must therefore outlive them, as
 * must the delegate. Observer tasks carry their own copies of the observer and the value instead.
 */
#include "UpdaterTesting/FakeSoftwareUpdater.h"

#include <utility>

namespace clipmoor::updater {

FakeSoftwareUpdater::FakeSoftwareUpdater(MainExecutor& main, UpdaterDelegate& delegate)
    : main_(main), delegate_(delegate) {}

void FakeSoftwareUpdater::setCanCheckForUpdates(bool value) {
    // Setting the value it already has posts nothing: a first call with false on a new fake goes
    // unheard.
    if (canCheck_ == value)
        return;
    canCheck_ = value;
    for (const auto& observer : observers_) {
        main_.post([observer, value] { observer(value); });
    }
}

void FakeSoftwareUpdater::observeCanCheckForUpdates(std::function<void(bool)> observer) {
    observers_.push_back(observer);
    // The value is copied at registration, so a change made before the executor runs still arrives
    // second, as false and then true.
    main_.post([observer, value = canCheck_] { observer(value); });
}

void FakeSoftwareUpdater::fireFeedURLRequest() {
    main_.post([this] { lastFeedURL = delegate_.feedURL(); });
}

void FakeSoftwareUpdater::fireFoundValidUpdate(UpdateItem item) {
    main_.post([this, item = std::move(item)] { delegate_.didFindValidUpdate(item); });
}

void FakeSoftwareUpdater::fireNotFoundUpdate() {
    main_.post([this] { delegate_.didNotFindUpdate(); });
}

void FakeSoftwareUpdater::fireFailedToDownload(UpdateItem item, UpdateError error) {
    main_.post([this, item = std::move(item), error = std::move(error)] {
        delegate_.didFailToDownload(item, error);
    });
}

void FakeSoftwareUpdater::fireAbort(UpdateError error) {
    main_.post([this, error = std::move(error)] { delegate_.didAbort(error); });
}

void FakeSoftwareUpdater::fireWillInstallUpdate(UpdateItem item) {
    main_.post([this, item = std::move(item)] { delegate_.willInstallUpdate(item); });
}

void FakeSoftwareUpdater::fireWillInstallOnQuit(UpdateItem item) {
    main_.post([this, item = std::move(item)] {
        // The delegate may keep the callback and run it later, as long as the fake still exists.
        lastInstallOnQuitAnswer = delegate_.willInstallOnQuit(item, [this] { ++installNowCalls; });
    });
}

void FakeSoftwareUpdater::fireFinishUpdateCycle(std::optional<UpdateError> error) {
    main_.post([this, error = std::move(error)] { delegate_.didFinishUpdateCycle(error); });
}

void FakeSoftwareUpdater::fireWillRelaunch() {
    main_.post([this] { delegate_.willRelaunchApplication(); });
}

}  // namespace clipmoor::updater
