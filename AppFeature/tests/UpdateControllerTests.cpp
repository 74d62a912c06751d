#include <gtest/gtest.h>

#include "AppFeature/UpdateController.h"
#include "AppFeature/settings/Settings.h"
#include "AppTestSupport.h"
#include "IPC/IPCProtocol.h"
#include "UpdaterTesting/FakeSoftwareUpdater.h"

using namespace clipmoor;

namespace {

struct Fixture {
    test::TempFolder folder;
    test::ManualClock scheduler{test::appEpoch};
    test::InlineExecutor inlineMain;
    test::RecordingTelemetry telemetry;
    UserDefaults defaults{folder.path() / "defaults.json"};
    std::vector<std::pair<std::vector<std::string>, std::int32_t>> spawned;
    int terminations = 0;
    bool signedOK = true;
    UpdateRelaunch relaunch{
        UpdateRelaunch::Environment{defaults, scheduler, [] { return true; }, [this] { ++terminations; },
                                    [this](std::int32_t pid, const std::vector<std::string>& argv) {
                                        spawned.emplace_back(argv, pid);
                                        return true;
                                    },
                                    [this](const std::filesystem::path&) { return signedOK; }, 4321}};
    updater::FakeSoftwareUpdater* fake = nullptr;
    std::filesystem::path bundle;
    std::unique_ptr<UpdateController> controller;
    ActivitySnapshot activity = ActivitySnapshot::idle();

    explicit Fixture(bool withUpdater = true, AppIdentity identity = AppIdentity::release(),
                     std::chrono::milliseconds tick = UpdateController::tickInterval) {
        bundle = test::makeBundle(folder.path(), "Clipmoor.app", "app.clipmoor.Clipmoor", "1.0.0", "118");
        UpdateController::UpdaterFactory factory;
        if (withUpdater)
            factory = [this](updater::UpdaterDelegate& delegate) {
                // Callbacks run at once: the test's thread is the controller's main thread.
                auto made = std::make_unique<updater::FakeSoftwareUpdater>(inlineMain, delegate);
                fake = made.get();
                return made;
            };
        controller = std::make_unique<UpdateController>(
            UpdateController::Environment{scheduler, defaults, telemetry, relaunch, identity, bundle,
                                          InstallLocation::ok, folder.path() / "updating.json", 4321,
                                          "https://updates.example", factory, [] { return false; }, tick});
        controller->setActivity([this] { return activity; });
    }
};

}  // namespace

// The tick is a setting (tests of the built app shorten it): a relaunch waits for the set tick,
// not the default one.
TEST(UpdateController, TicksAtTheSetInterval) {
    Fixture f(true, AppIdentity::release(), std::chrono::milliseconds(250));
    const auto newer =
        test::makeBundle(f.folder.path() / "c", "Clipmoor.app", "app.clipmoor.Clipmoor", "1.2.0", "130");
    ASSERT_TRUE(f.controller->relaunchWhenIdle(newer));
    f.scheduler.advance(std::chrono::milliseconds(249));
    EXPECT_TRUE(f.spawned.empty());
    f.scheduler.advance(std::chrono::milliseconds(1));
    EXPECT_EQ(f.spawned.size(), 1u);
}

// A development build without a feed override must never check or install.
TEST(UpdateController, DevelopmentBuildWithoutFeedIsDisabled) {
    Fixture f(true, AppIdentity::development());
    EXPECT_EQ(f.controller->phase(), UpdateController::Phase::disabled);
    EXPECT_FALSE(f.controller->updatesEnabled());
    EXPECT_EQ(f.scheduler.pending(), 0u) << "no tick timer";
    EXPECT_EQ(f.controller->nextStep(), "Updates are off in this development build.");
}

// "_hello" checks at most every ten minutes.
TEST(UpdateController, CheckIfDueStartsOneCheckPerTenMinutes) {
    Fixture f;
    f.controller->checkIfDue(f.scheduler.now());
    EXPECT_EQ(f.fake->backgroundChecks, 1);
    f.fake->setLastUpdateCheckDate(f.scheduler.now());
    f.controller->checkIfDue(f.scheduler.now() + std::chrono::minutes(5));
    EXPECT_EQ(f.fake->backgroundChecks, 1);
    f.controller->checkIfDue(f.scheduler.now() + std::chrono::minutes(10));
    EXPECT_EQ(f.fake->backgroundChecks, 2);
}

// A ready update waits while a take records, then installs once: marker written, callback run.
TEST(UpdateController, ReadyUpdateWaitsForIdleAndInstallsOnce) {
    Fixture f;
    int installs = 0;
    f.controller->didFindValidUpdate({"1.1.0", "120"});
    f.activity.takeRecording = true;
    EXPECT_TRUE(f.controller->willInstallOnQuit({"1.1.0", "120"}, [&] { ++installs; }));
    f.scheduler.advance(std::chrono::milliseconds(0));
    EXPECT_EQ(f.controller->phase(), UpdateController::Phase::readyToInstall);
    EXPECT_EQ(f.controller->waitingReason(), "a take is recording");
    EXPECT_EQ(f.controller->statusJSON().get("waiting_for")->stringValue(), "a take is recording");
    EXPECT_FALSE(std::filesystem::exists(f.folder.path() / "updating.json"));

    f.activity.takeRecording = false;
    f.scheduler.advance(UpdateController::tickInterval);
    f.controller->performInstall(true);
    f.scheduler.advance(std::chrono::milliseconds(0));
    EXPECT_EQ(installs, 1);
    EXPECT_EQ(f.controller->phase(), UpdateController::Phase::installing);
    auto marker = UpdateMarker::read(f.folder.path() / "updating.json");
    ASSERT_TRUE(marker);
    EXPECT_EQ(marker->fromBuild, 118);
    EXPECT_EQ(marker->toBuild, 120);
}

// Relaunch requests: only a newer, signed bundle of the same identity is accepted; it then
// relaunches at a tick, in the background, through the spawner.
TEST(UpdateController, RelaunchWhenIdleAcceptsOnlyNewerSignedSameIdentity) {
    Fixture f;
    const auto same =
        test::makeBundle(f.folder.path() / "a", "Clipmoor.app", "app.clipmoor.Clipmoor", "1.0.0", "118");
    const auto other = test::makeBundle(f.folder.path() / "b", "Clipmoor.app", "com.other", "9.0.0", "900");
    const auto newer = test::makeBundle(f.folder.path() / "c", "Clip moor \"x\".app", "app.clipmoor.Clipmoor",
                                        "1.2.0", "130");
    EXPECT_FALSE(f.controller->relaunchWhenIdle(same));
    EXPECT_FALSE(f.controller->relaunchWhenIdle(other));
    f.signedOK = false;
    EXPECT_FALSE(f.controller->relaunchWhenIdle(newer));
    f.signedOK = true;
    EXPECT_TRUE(f.controller->relaunchWhenIdle(newer));
    EXPECT_EQ(f.controller->phase(), UpdateController::Phase::readyToInstall);

    f.scheduler.advance(UpdateController::tickInterval);
    ASSERT_EQ(f.spawned.size(), 1u);
    EXPECT_EQ(f.spawned[0].first,
              (std::vector<std::string>{(newer / "Contents/MacOS/Clipmoor").string(), "--background"}));
    EXPECT_EQ(f.terminations, 1);
    EXPECT_TRUE(f.defaults.value(UpdateRelaunch::contextKey));
}

// update_status: the install request's answers and the status keys.
TEST(UpdateController, UpdateStatusInstallAnswers) {
    Fixture f;
    std::optional<JSONValue> result;
    f.controller->updateStatus(JSONValue::object({{"install", true}}), [&](JSONValue r) { result = r; });
    ASSERT_TRUE(result);
    EXPECT_EQ(result->get("next_step")->stringValue(),
              "No update is downloaded yet; Clipmoor is checking and installs it by itself when ready.");

    f.controller->willInstallOnQuit({"1.1.0", "120"}, [] {});
    f.activity.takeRecording = true;
    result.reset();
    f.controller->updateStatus(JSONValue::object({{"install", true}}), [&](JSONValue r) { result = r; });
    EXPECT_EQ(result->get("next_step")->stringValue(),
              "Not now: a take is recording. Clipmoor installs the update by itself afterwards.");

    f.activity = ActivitySnapshot::idle();
    f.activity.sessionOpen = true;
    f.activity.secondsSinceLastToolCall = 1;
    result.reset();
    f.controller->updateStatus(JSONValue::object({{"install", true}}), [&](JSONValue r) { result = r; });
    EXPECT_EQ(
        result->get("next_step")->stringValue(),
        "Installing: Clipmoor quits and relaunches within about 15 s; the MCP server reconnects by itself.");
}

// A waiting check returns at the cycle's end or after its time-out, never twice.
TEST(UpdateController, CheckWaitsForCycleEndOrTimeout) {
    Fixture f;
    int done = 0;
    f.controller->updateStatus(JSONValue::object({{"check", true}}), [&](JSONValue) { ++done; });
    EXPECT_EQ(done, 0);
    f.controller->didFinishUpdateCycle(std::nullopt);
    EXPECT_EQ(done, 1);
    EXPECT_EQ(f.controller->phase(), UpdateController::Phase::upToDate);
    f.scheduler.advance(std::chrono::seconds(30));
    EXPECT_EQ(done, 1);

    f.controller->updateStatus(JSONValue::object({{"check", true}}), [&](JSONValue) { ++done; });
    f.scheduler.advance(std::chrono::seconds(30));
    EXPECT_EQ(done, 2);
}

// Feed and channel rules.
TEST(UpdateController, ChannelAndFeed) {
    test::TempFolder folder;
    UserDefaults defaults(folder.path() / "d.json");
    const auto release = test::makeBundle(folder.path(), "R.app", "x", "2.1.0", "1");
    const auto beta = test::makeBundle(folder.path(), "B.app", "x", "2.1.0-rc.1", "1");
    EXPECT_EQ(UpdateController::channel(defaults, release), "stable");
    EXPECT_EQ(UpdateController::channel(defaults, beta), "beta");
    defaults.set("UpdateChannel", JSONValue("Beta"));
    EXPECT_EQ(UpdateController::channel(defaults, release), "stable");
    defaults.set("UpdateChannel", JSONValue("beta"));
    EXPECT_EQ(UpdateController::feedURL(defaults, release, "https://u"),
              "https://u/appcast.xml?channel=beta");
    defaults.set("UpdateFeedURL", JSONValue("file:///feed.xml"));
    EXPECT_EQ(UpdateController::feedURL(defaults, release, "https://u"),
              "https://u/appcast.xml?channel=beta");
    defaults.set("UpdateFeedURL", JSONValue("https://test/feed.xml"));
    EXPECT_EQ(UpdateController::feedURL(defaults, release, "https://u"), "https://test/feed.xml");
}

// Failures are reported with their description and one telemetry event.
TEST(UpdateController, DownloadFailureIsReported) {
    Fixture f;
    f.controller->didFailToDownload({"1.1.0", "120"},
                                    {"NSURLErrorDomain", -1009, "The Internet is offline."});
    EXPECT_EQ(f.controller->phase(), UpdateController::Phase::failed);
    EXPECT_EQ(
        f.controller->nextStep(),
        "The last update attempt failed (The Internet is offline.). Clipmoor retries every hour by itself; "
        "nothing to do unless this persists for days.");
    ASSERT_EQ(f.telemetry.events().size(), 1u);
    EXPECT_EQ(f.telemetry.events()[0].properties.at("type"), JSONValue("nsurlerrordomain_-1009"));
}

// Without the framework the switches start off and store nothing, the check does nothing, and the
// beta switch still stores the channel; with it, each switch reaches the framework's updater.
TEST(UpdateSettings, SwitchesReachTheUpdaterAndTheChannelIsAlwaysStored) {
    {
        Fixture f(false);
        const auto beta = test::makeBundle(f.folder.path() / "beta", "Clipmoor.app", "x", "2.1.0-rc.1", "1");
        UpdateSettings settings(UpdateSettings::Environment{*f.controller, f.defaults, beta});
        EXPECT_FALSE(settings.hasUpdater());
        EXPECT_FALSE(settings.automatic());
        EXPECT_FALSE(settings.install());
        EXPECT_FALSE(settings.installEnabled());
        EXPECT_TRUE(settings.beta()) << "a version with \"-\" is on the beta channel";
        settings.setAutomatic(true);
        EXPECT_TRUE(settings.installEnabled());
        EXPECT_FALSE(settings.canCheckForUpdates());
        settings.checkForUpdates();
        EXPECT_FALSE(settings.statusLine());
        EXPECT_EQ(settings.note(), "Updates are off in development builds.");
        settings.setBeta(false);
        EXPECT_EQ(f.defaults.string("UpdateChannel"), "stable");
        EXPECT_FALSE(UpdateSettings(UpdateSettings::Environment{*f.controller, f.defaults, beta}).beta());
    }
    Fixture f;
    UpdateSettings settings(UpdateSettings::Environment{*f.controller, f.defaults, f.bundle});
    int notices = 0;
    Observers::Subscription subscription = settings.observe([&notices] { ++notices; });
    EXPECT_TRUE(settings.automatic());
    EXPECT_FALSE(settings.beta());
    settings.setInstall(false);
    EXPECT_FALSE(f.fake->automaticallyDownloadsUpdates());
    settings.setAutomatic(false);
    EXPECT_FALSE(f.fake->automaticallyChecksForUpdates());
    EXPECT_FALSE(settings.installEnabled());
    settings.setBeta(true);
    EXPECT_EQ(f.defaults.string("UpdateChannel"), "beta");
    EXPECT_EQ(f.fake->cycleResets, 1);
    EXPECT_EQ(notices, 3);
    ASSERT_TRUE(settings.statusLine());
    EXPECT_EQ(*settings.statusLine(), f.controller->statusText());
}
