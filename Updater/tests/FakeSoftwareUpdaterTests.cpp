/*
 * Checks the fake updater itself, so that tests built on it rest on known behaviour. A recording
 * delegate notes each callback, and a hand-run queue stands in for the main thread. The test
 * queues one of every callback, confirms that nothing has arrived, then drains the queue and
 * compares the order. The plain request counters are checked last and need no queue.
 */
#include <gtest/gtest.h>

#include "UpdaterTestSupport.h"
#include "UpdaterTesting/FakeSoftwareUpdater.h"

namespace clipmoor::updater {
namespace {

struct Recorder : UpdaterDelegate {
    std::vector<std::string> events;
    std::function<void()> installNow;

    std::string feedURL() override {
        events.push_back("feed");
        return "https://updates.example.test/appcast.xml";
    }
    void didFindValidUpdate(const UpdateItem& item) override { events.push_back("found " + item.version); }
    void didNotFindUpdate() override { events.push_back("not found"); }
    void didFailToDownload(const UpdateItem&, const UpdateError& error) override {
        events.push_back("download failed " + error.localizedDescription);
    }
    void didAbort(const UpdateError& error) override {
        events.push_back("abort " + std::to_string(error.code));
    }
    void willInstallUpdate(const UpdateItem&) override { events.push_back("will install"); }
    // Adds no event, so the expected list has nothing between "will install" and "finished"; the
    // stored callback and the answer are checked separately.
    bool willInstallOnQuit(const UpdateItem&, std::function<void()> now) override {
        installNow = std::move(now);
        return true;
    }
    void didFinishUpdateCycle(const std::optional<UpdateError>&) override { events.push_back("finished"); }
    void willRelaunchApplication() override { events.push_back("relaunch"); }
};

// Catches a fake that calls the delegate directly instead of through the main thread, or drops
// a callback, so tests of the update controller would pass against behaviour the real one lacks.
TEST(FakeSoftwareUpdaterTest, FiresEachCallbackThroughTheMainThread) {
    testing::MainQueue queue;
    Recorder delegate;
    FakeSoftwareUpdater fake(queue, delegate);
    std::vector<bool> seen;
    // Registering before the change below makes the observer see both values: false at
    // registration, then true.
    fake.observeCanCheckForUpdates([&](bool value) { seen.push_back(value); });
    fake.setCanCheckForUpdates(true);
    fake.fireFeedURLRequest();
    fake.fireFoundValidUpdate({"2.1.0", "45"});
    fake.fireNotFoundUpdate();
    fake.fireFailedToDownload({"2.1.0", "45"}, {"updater", 2001, "offline"});
    fake.fireAbort({"updater", UpdateError::noUpdateFound, "none"});
    fake.fireWillInstallUpdate({"2.1.0", "45"});
    fake.fireWillInstallOnQuit({"2.1.0", "45"});
    fake.fireFinishUpdateCycle(std::nullopt);
    fake.fireWillRelaunch();
    EXPECT_TRUE(delegate.events.empty()) << "nothing runs before the main thread does";

    queue.drain();
    EXPECT_EQ(seen, (std::vector<bool>{false, true}));
    EXPECT_EQ(fake.lastFeedURL, "https://updates.example.test/appcast.xml");
    EXPECT_EQ(delegate.events,
              (std::vector<std::string>{"feed", "found 45", "not found", "download failed offline",
                                        "abort 1001", "will install", "finished", "relaunch"}));
    // Comparing the optional with true also fails if no answer was ever stored.
    EXPECT_EQ(fake.lastInstallOnQuitAnswer, true);
    ASSERT_TRUE(delegate.installNow);
    // The counter moves as soon as the kept callback is called, with no further drain of the
    // queue.
    delegate.installNow();
    EXPECT_EQ(fake.installNowCalls, 1);

    fake.checkForUpdatesInBackground();
    fake.checkForUpdates();
    fake.resetUpdateCycleAfterShortDelay();
    fake.installFoundUpdate();
    // Each of the four calls raises a different counter by one, which adds up to 4.
    EXPECT_EQ(fake.backgroundChecks + fake.userChecks + fake.cycleResets + fake.foundUpdateInstalls, 4);
}

}  // namespace
}  // namespace clipmoor::updater
