// End to end: a StandardUpdater against a real HTTP server on 127.0.0.1 serving a feed and
// archives built with clipmoor-sign-bundle, installing over a real bundle folder.

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include "DemoCore/process/Shell.h"
#include "DemoCoreTesting/ManualClock.h"
#include "Identity/BundleVersion.h"
#include "TestSupport/BuildPaths.h"
#include "TestSupport/LoopbackServer.h"
#include "Updater/BundleSignature.h"
#include "Updater/StandardUpdater.h"
#include "Updater/UpdateArchive.h"
#include "Updater/UpdateFeed.h"
#include "Updater/UpdateSigning.h"
#include "UpdaterTestSupport.h"

// POSIX leaves it to the program to declare environ; posix_spawn below passes it on so that the
// child gets this process's environment.
extern char** environ;

namespace clipmoor::updater {
namespace {

namespace fs = std::filesystem;
using clipmoor::testing::LoopbackServer;
using testing::ArchiveEntry;
using testing::MainQueue;
using testing::TempFolder;

// Throws when the tool fails, so a test stops there with the tool's error text instead of going on
// with empty output.
std::string signTool(const std::vector<std::string>& arguments) {
    const Shell::Result result = Shell::run(CLIPMOOR_SIGN_BUNDLE, arguments);
    if (!result.succeeded())
        throw std::runtime_error("clipmoor-sign-bundle failed: " + result.stderr);
    return result.stdout;
}

using ::clipmoor::testing::ManualClock;

// Plays both the delegate and the window, which is why start passes the same object twice. Events
// from both roles land in one list, so tests can check their order against each other.
struct RecordingDelegate : UpdaterDelegate, UpdaterUserDriver {
    std::string feed;
    std::vector<std::string> events;
    std::optional<UpdateError> lastError;
    std::function<void()> installNow;
    bool handlesInstall = true;

    std::string feedURL() override { return feed; }
    void didFindValidUpdate(const UpdateItem& item) override {
        events.push_back("found " + item.displayVersion + " " + item.version);
    }
    void didNotFindUpdate() override { events.push_back("not found"); }
    void didFailToDownload(const UpdateItem& item, const UpdateError& error) override {
        events.push_back("download failed " + item.version);
        // Only a failed download or an abort sets lastError; didFinishUpdateCycle records its code
        // in the event text alone.
        lastError = error;
    }
    void didAbort(const UpdateError& error) override {
        events.push_back("abort " + std::to_string(error.code));
        lastError = error;
    }
    void willInstallUpdate(const UpdateItem& item) override {
        events.push_back("will install " + item.version);
    }
    bool willInstallOnQuit(const UpdateItem& item, std::function<void()> now) override {
        events.push_back("install on quit " + item.version);
        // The callback is kept and not run, so a test chooses when the installation begins and can
        // look at the untouched bundle first.
        installNow = std::move(now);
        return handlesInstall;
    }
    void didFinishUpdateCycle(const std::optional<UpdateError>& error) override {
        events.push_back("finished" + (error ? " " + std::to_string(error->code) : std::string()));
    }
    void willRelaunchApplication() override { events.push_back("will relaunch"); }
    void showUpdateWindow(const std::optional<UpdateItem>& found,
                          const std::optional<UpdateError>& error) override {
        events.push_back("window" + (found ? " " + found->version : std::string()) +
                         (error ? " " + std::to_string(error->code) : std::string()));
    }

    bool has(const std::string& event) const {
        return std::find(events.begin(), events.end(), event) != events.end();
    }
    // Matches the start of the text, so both "finished" and "finished 1001" count. It stays true
    // until events is cleared, so a test that waits for a second cycle has to clear the list
    // first.
    bool finished() const {
        return std::any_of(events.begin(), events.end(),
                           [](const std::string& e) { return e.rfind("finished", 0) == 0; });
    }
};

// Public, so that the case tables below can script the fixture.
class StandardUpdaterTest : public ::testing::Test {
  public:
    // Runs once for the suite, so all its tests share one key pair made by the real tool. The
    // folder has to last as long as the suite, since publishUpdate hands the key file's path to
    // the tool again.
    static void SetUpTestSuite() {
        keyFolder_ = new TempFolder();
        keyFile_ = keyFolder_->path() / "update-key.pem";
        publicKey_ = new std::string(signTool({"generate-key", keyFile_.string()}));
        while (!publicKey_->empty() && publicKey_->back() == '\n')
            publicKey_->pop_back();
        privateKey_ = new std::string(testing::readFile(keyFile_));
    }
    static void TearDownTestSuite() {
        delete keyFolder_;
        delete publicKey_;
        delete privateKey_;
    }

    void SetUp() override {
        // Every test starts with build 44 installed and validly signed, matching the runningBuild
        // that start reports.
        installed = testing::makeBundle(temp.path() / "Applications", "44");
        BundleSignature::sign(installed, *privateKey_);
        delegate.feed = server.url("/appcast.xml");
    }

    void TearDown() override {
        // The updater goes first, since the callbacks it was given point into this fixture.
        // Waiting for the children then reaps them, so no ended process is left behind.
        updater.reset();
        for (pid_t child : children)
            ::waitpid(child, nullptr, 0);
    }

    // The new version's bundle, signed, as an archive served at /update.tar.gz; gives the feed
    // item for it.
    std::string publishUpdate(const std::string& build,
                              const std::function<void(const fs::path&)>& change = {}) {
        const fs::path bundle =
            testing::makeBundle(temp.path() / "release", build, testing::testBundleID, started());
        // The change is made before the tool signs, so a bundle altered here still carries valid
        // signatures. A refusal must then come from what the bundle contains.
        if (change)
            change(bundle);
        const fs::path archive = temp.path() / "update.tar.gz";
        // The tool prints the archive's length and then its signature, parted by white space,
        // which the two reads below rely on.
        std::istringstream printed(
            signTool({"archive", keyFile_.string(), bundle.string(), archive.string()}));
        std::string length, signature;
        printed >> length >> signature;
        server.serve("/update.tar.gz", testing::readFile(archive));
        return item(build, length, signature);
    }

    // Build "45" gets the display version "2.45.0". Length and signature are taken as text and not
    // checked, so a test can publish an item that does not match its archive.
    std::string item(const std::string& build, const std::string& length, const std::string& signature,
                     const std::string& path = "/update.tar.gz") {
        return "<item><clipmoor:displayVersion>2." + build + ".0</clipmoor:displayVersion><clipmoor:build>" +
               build + "</clipmoor:build><enclosure url=\"" + server.url(path) + "\" length=\"" + length +
               "\" clipmoor:edSignature=\"" + signature + "\"/></item>";
    }

    void serveFeed(const std::string& items) {
        server.serve("/appcast.xml", "<?xml version=\"1.0\"?><rss version=\"2.0\" xmlns:clipmoor=\"" +
                                         std::string(feedNamespace) + "\"><channel>" + items +
                                         "</channel></rss>");
    }

    fs::path started() const { return temp.path() / "relaunched.txt"; }

    // A short-lived child standing in for the app process the relaunch waits for.
    pid_t spawnAppStandIn() {
        pid_t pid = 0;
        const char* argv[] = {"/bin/sleep", "0.2", nullptr};
        posix_spawn(&pid, "/bin/sleep", nullptr, nullptr, const_cast<char**>(argv), environ);
        // Remembered so that TearDown can reap it.
        children.push_back(pid);
        return pid;
    }

    // The default key is read at each call, after SetUpTestSuite has filled the pointer. Calling
    // this again after a reset imitates a new launch: the settings, clock and installed bundle
    // carry over from the previous updater.
    void start(std::string publicKey = *publicKey_, pid_t relaunchAfter = 0) {
        UpdaterEnvironment environment;
        environment.main = &queue;
        environment.bundle = installed;
        environment.runningBuild = 44;
        environment.publicKey = std::move(publicKey);
        environment.settings = {[this](const std::string& key) -> std::optional<std::string> {
                                    // A missing entry is reported as no value, which lets the
                                    // updater tell an unset setting from a stored one.
                                    auto found = settings.find(key);
                                    if (found == settings.end())
                                        return std::nullopt;
                                    return found->second;
                                },
                                [this](const std::string& key, const std::string& value) {
                                    // Throws before the map is touched, so a refused write leaves
                                    // no trace in settings.
                                    if (settingsUnwritable)
                                        throw fs::filesystem_error(
                                            "UserDefaults write", installed,
                                            std::make_error_code(std::errc::is_a_directory));
                                    settings[key] = value;
                                }};
        environment.log = [this](const std::string& line) { logged.push_back(line); };
        environment.clock = clock;
        environment.terminateApplication = [this] { ++terminations; };
        environment.relaunchAfterPid = relaunchAfter > 0 ? relaunchAfter : ::getpid();
        environment.feedLimits = {std::chrono::seconds(2), std::chrono::seconds(3)};
        environment.archiveLimits = {std::chrono::seconds(2), std::chrono::seconds(3)};
        updater = std::make_unique<StandardUpdater>(std::move(environment), delegate, delegate);
    }

    bool runUntilFinished() {
        return queue.runUntil([this] { return delegate.finished(); });
    }

    // Checks the build and the signature together: a bundle that was only partly put back could
    // still say 44, but its signature would no longer hold.
    void expectOldBundleInstalled() {
        EXPECT_EQ(BundleVersion::read(installed)->build, 44);
        EXPECT_TRUE(BundleSignature::isValidlySigned(installed, *publicKey_));
    }

    // The updater keeps its working folder and the previous copy next to the installed bundle, so
    // whatever is listed here is something it left behind.
    std::vector<fs::path> foldersBesideInstalled() {
        std::vector<fs::path> found;
        for (const auto& entry : fs::directory_iterator(installed.parent_path())) {
            if (entry.path() != installed)
                found.push_back(entry.path());
        }
        return found;
    }

    static inline TempFolder* keyFolder_ = nullptr;
    static inline fs::path keyFile_;
    static inline std::string* publicKey_ = nullptr;
    static inline std::string* privateKey_ = nullptr;

    // Members are destroyed in reverse order, so updater stays last in this list: it has to go
    // before the queue, settings and log that its callbacks use. The folder comes first and so
    // outlives everything that works in it.
    TempFolder temp;
    LoopbackServer server;
    MainQueue queue;
    RecordingDelegate delegate;
    std::map<std::string, std::string> settings;
    bool settingsUnwritable = false;
    std::vector<std::string> logged;
    // Shared with the updater, so advancing the clock here moves the time that the updater's
    // schedule sees.
    std::shared_ptr<ManualClock> clock =
        std::make_shared<ManualClock>(SystemTime(std::chrono::hours(480000)));
    int terminations = 0;
    std::vector<pid_t> children;
    fs::path installed;
    std::unique_ptr<StandardUpdater> updater;
};

// Catches any break in the main road: the newer build is found, downloaded, verified, offered,
// swapped in atomically and started once the old process has ended; the old copy is kept until
// the next launch removes it.
TEST_F(StandardUpdaterTest, AFoundUpdateIsInstalledAndTheAppRelaunchedIntoIt) {
    // Build 43 comes first in the feed but is older than the running 44, so it must be passed over
    // for 45. Its signature has the proper form: 86 characters and two padding signs decode to 64
    // bytes.
    serveFeed(item("43", "10", std::string(86, 'A') + "==") + publishUpdate("45"));
    start(*publicKey_, spawnAppStandIn());
    updater->checkForUpdatesInBackground();
    // The session has to be open as soon as the call returns, before the queue has run anything.
    EXPECT_TRUE(updater->sessionInProgress());
    ASSERT_TRUE(runUntilFinished());
    ASSERT_TRUE(delegate.installNow) << ::testing::PrintToString(delegate.events);
    EXPECT_EQ(delegate.events,
              (std::vector<std::string>{"found 2.45.0 45", "install on quit 45", "finished"}));
    expectOldBundleInstalled();  // nothing changes before the delegate says so

    delegate.installNow();
    // An error ends the wait as well, so a failed installation shows its events at once and does
    // not use up the whole wait.
    ASSERT_TRUE(queue.runUntil([this] { return terminations > 0 || delegate.lastError; }));
    EXPECT_EQ(terminations, 1) << ::testing::PrintToString(delegate.events);
    EXPECT_TRUE(delegate.has("will install 45"));
    EXPECT_TRUE(delegate.has("will relaunch"));
    EXPECT_EQ(BundleVersion::read(installed)->build, 45);
    EXPECT_TRUE(BundleSignature::isValidlySigned(installed, *publicKey_));
    const auto kept = foldersBesideInstalled();
    ASSERT_EQ(kept.size(), 1u);
    // The one folder left beside the new bundle holds the copy it replaced, still build 44.
    EXPECT_EQ(BundleVersion::read(kept[0] / "unpacked" / "Clipmoor.app")->build, 44);

    // The waiter starts the new bundle's executable once the stand-in process has ended.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    while (!fs::exists(started()) && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_TRUE(fs::exists(started()));

    // The next launch's updater removes the previous copy.
    updater.reset();
    start();
    const auto cleaned = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    // The old copy need not be gone when start returns, so its removal is polled for as well, for
    // up to 2 seconds.
    while (!foldersBesideInstalled().empty() && std::chrono::steady_clock::now() < cleaned) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(foldersBesideInstalled().empty());
}

// Catches older or equal builds offered as updates and a missing 1001 at the end of the cycle.
TEST_F(StandardUpdaterTest, OnlyOlderBuildsMeansNoUpdateFound) {
    // Build 44 equals the running one and 12 is older; neither may be offered.
    serveFeed(item("44", "10", std::string(86, 'A') + "==") + item("12", "10", std::string(86, 'A') + "=="));
    start();
    updater->checkForUpdatesInBackground();
    ASSERT_TRUE(runUntilFinished());
    EXPECT_EQ(delegate.events, (std::vector<std::string>{"not found", "finished 1001"}));
    // canCheckForUpdates may turn true only after the finished callback, so the queue is run
    // further before the session is checked.
    EXPECT_TRUE(queue.runUntil([this] { return updater->canCheckForUpdates(); }));
    EXPECT_FALSE(updater->sessionInProgress());
    ASSERT_TRUE(updater->lastUpdateCheckDate());
    // The decision has to come from the feed alone, without fetching an archive.
    EXPECT_EQ(server.hits("/update.tar.gz"), 0);

    // Without this, the "finished" event of the first check would end the next wait immediately.
    delegate.events.clear();
    updater->checkForUpdates();
    ASSERT_TRUE(runUntilFinished());
    EXPECT_TRUE(delegate.has("window 1001")) << "a check on request shows the window";
}

// Catches an update that is installed, or even unpacked, although the download, the signature,
// the archive or the bundle inside is wrong; the installed copy must stay as it was.
TEST_F(StandardUpdaterTest, EveryFaultyUpdateIsRefusedAndTheInstalledBundleKept) {
    // Each case publishes one faulty update and names the event and error code it must lead to.
    // The publish function gets the whole fixture because some cases also replace the feed address
    // or the served files.
    struct Case {
        const char* name;
        std::function<std::string(StandardUpdaterTest&)> publish;  // the feed's items
        std::string event;
        std::int64_t code;
        std::string key = "";  // empty: the suite's key
    };
    auto zeros = std::string(86, 'A') + "==";
    const std::vector<Case> cases = {
        {"archive missing", [&](auto& t) { return t.item("45", "100", zeros, "/missing.tar.gz"); },
         "download failed 45", UpdateError::downloadFailed},
        {"archive longer than the feed says",
         [](auto& t) {
             std::string entry = t.publishUpdate("45");
             // The text searched for is 8 characters long, so at is the first digit of the length.
             // The feed then promises 10 bytes fewer than the server sends, which has to fail as a
             // download and not as a signature.
             const auto at = entry.find("length=\"") + 8;
             const auto end = entry.find('"', at);
             const auto length = std::stoull(entry.substr(at, end - at));
             return entry.replace(at, end - at, std::to_string(length - 10));
         },
         "download failed 45", UpdateError::downloadFailed},
        {"feed missing",
         [](auto& t) {
             t.delegate.feed = t.server.url("/nofeed");
             return std::string();
         },
         "abort 1000", UpdateError::feedFailed},
        {"feed over plain http elsewhere",
         [](auto& t) {
             // The suite's own server is plain http too; what differs here is the host, which is
             // not the loopback one.
             t.delegate.feed = "http://192.0.2.1/appcast.xml";
             return std::string();
         },
         "abort 1000", UpdateError::feedFailed},
        {"signature of other bytes",
         [](auto& t) {
             std::string entry = t.publishUpdate("45");
             // Skips the 13 characters up to the signature's first one. The replacement is made
             // with the right key but over other bytes, so only the match with the archive can
             // fail.
             const auto at = entry.find("edSignature=\"") + 13;
             return entry.replace(at, entry.find('"', at) - at, signMessage("other", *privateKey_));
         },
         "abort 3001", UpdateError::signatureInvalid},
        {"tampered archive",
         [](auto& t) {
             std::string entry = t.publishUpdate("45");
             std::string bytes = testing::readFile(t.temp.path() / "update.tar.gz");
             // Flips a single bit and keeps the size, so the length in the feed still fits and
             // only the signature can show the change.
             bytes[bytes.size() / 2] ^= 0x20;
             t.server.serve("/update.tar.gz", bytes);
             return entry;
         },
         "abort 3001", UpdateError::signatureInvalid},
        {"no key in this build", [](auto& t) { return t.publishUpdate("45"); }, "abort 3001",
         UpdateError::signatureInvalid, "none"},
        {"signed path traversal",
         [](auto& t) {
             const fs::path archive = t.temp.path() / "evil.tar.gz";
             // The archive is signed with the suite's key, so it passes the signature check and
             // the entry path itself must be refused: it climbs to one level above the folder it
             // is unpacked in.
             testing::writeTarGz(archive, {{"Clipmoor.app/../../escaped", AE_IFREG, "x"}});
             t.server.serve("/evil.tar.gz", testing::readFile(archive));
             return t.item("45", std::to_string(fs::file_size(archive)),
                           signMessage(testing::readFile(archive), *privateKey_), "/evil.tar.gz");
         },
         "abort 3002", UpdateError::archiveRefused},
        {"another app inside",
         [](auto& t) {
             // The identifier is changed before signing, so both signatures hold and only the
             // check of which app is inside can refuse it.
             return t.publishUpdate("45", [](const fs::path& b) {
                 testing::writeFile(b / "Contents/Info.plist",
                                    testing::infoPlist("com.example.Other", "2", "45"));
             });
         },
         "abort 3003", UpdateError::bundleRefused},
        {"older build inside than the feed says",
         [](auto& t) {
             // The feed promises 45 but the bundle says 40, below even the installed 44, so
             // trusting the feed's number would install an older build.
             return t.publishUpdate("45", [](const fs::path& b) {
                 testing::writeFile(b / "Contents/Info.plist",
                                    testing::infoPlist(testing::testBundleID, "2", "40"));
             });
         },
         "abort 3003", UpdateError::bundleRefused},
        {"unsigned bundle inside",
         [](auto& t) {
             std::string entry = t.publishUpdate("45");
             // Re-pack the same bundle without its signature file, then sign the archive alone.
             const fs::path bundle = t.temp.path() / "release" / "Clipmoor.app";
             // The archive made from this folder gets a valid signature of its own, so the refusal
             // has to come from the missing signature inside the bundle.
             fs::remove(bundle / BundleSignature::signaturePath());
             const fs::path archive = t.temp.path() / "unsigned.tar.gz";
             writeArchive(bundle, archive);
             t.server.serve("/unsigned.tar.gz", testing::readFile(archive));
             return t.item("45", std::to_string(fs::file_size(archive)),
                           signMessage(testing::readFile(archive), *privateKey_), "/unsigned.tar.gz");
         },
         "abort 3003", UpdateError::bundleRefused},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The old updater goes before the state it reports to is reset. The feed address must be
        // restored before publish runs, because two of the cases replace it, and the release
        // folder is emptied so that changes from one case do not reach the next.
        updater.reset();
        delegate.events.clear();
        delegate.lastError.reset();
        delegate.feed = server.url("/appcast.xml");
        fs::remove_all(temp.path() / "release");
        serveFeed(c.publish(*this));
        // The word "none" starts the updater with an empty public key; cases that name no key get
        // the suite's own.
        start(c.key == "none" ? std::string() : *publicKey_);
        updater->checkForUpdatesInBackground();
        ASSERT_TRUE(runUntilFinished());
        EXPECT_TRUE(delegate.has(c.event)) << ::testing::PrintToString(delegate.events);
        ASSERT_TRUE(delegate.lastError);
        EXPECT_EQ(delegate.lastError->code, c.code);
        EXPECT_EQ(delegate.lastError->domain, "updater");
        EXPECT_FALSE(delegate.lastError->localizedDescription.empty());
        // The cycle's closing event has to carry the same code as the error reported before it.
        EXPECT_TRUE(delegate.has("finished " + std::to_string(c.code)));
        // This callback is not cleared between cases, so an update offered in any earlier case
        // would show here too.
        EXPECT_FALSE(delegate.installNow);
        expectOldBundleInstalled();
        EXPECT_TRUE(foldersBesideInstalled().empty()) << "the private folder is removed";
        EXPECT_FALSE(fs::exists(temp.path() / "escaped"));
    }
}

// Catches a swap that leaves the new bundle installed although the app cannot come back into
// it: when the relaunch cannot be arranged the previous bundle is put back.
TEST_F(StandardUpdaterTest, TheOldBundleIsRestoredWhenTheRelaunchFails) {
    // The failing helper is put in before signing, so the new bundle passes every check and is
    // swapped in. It is executable and exits with 1, which makes the relaunch the step that goes
    // wrong.
    serveFeed(publishUpdate("45", [](const fs::path& b) {
        fs::remove(b / "Contents/Helpers/clipmoor-relaunch");
        testing::writeFile(b / "Contents/Helpers/clipmoor-relaunch", "#!/bin/sh\nexit 1\n", fs::perms(0755));
    }));
    start();
    updater->checkForUpdatesInBackground();
    ASSERT_TRUE(runUntilFinished());
    ASSERT_TRUE(delegate.installNow);
    delegate.events.clear();
    delegate.installNow();
    ASSERT_TRUE(runUntilFinished());
    // There is no "will relaunch" event: the delegate hears of the installation, then of the abort
    // and the end of the cycle.
    EXPECT_EQ(delegate.events, (std::vector<std::string>{"will install 45", "abort 4002", "finished 4002"}));
    EXPECT_EQ(terminations, 0);
    expectOldBundleInstalled();
}

// Catches automatic downloads when the user turned them off, and an install choice in the window
// that does nothing.
TEST_F(StandardUpdaterTest, WithoutAutomaticDownloadsTheUserInstallsFromTheWindow) {
    serveFeed(publishUpdate("45"));
    // Stored before start so that the new updater finds it in its settings.
    settings[automaticDownloadsKey] = "false";
    start(*publicKey_, spawnAppStandIn());
    EXPECT_FALSE(updater->automaticallyDownloadsUpdates());
    updater->checkForUpdatesInBackground();
    ASSERT_TRUE(runUntilFinished());
    EXPECT_EQ(delegate.events, (std::vector<std::string>{"found 2.45.0 45", "finished"}));
    // With automatic downloads off, the cycle ends once the update is found, and the archive is
    // not requested yet.
    EXPECT_EQ(server.hits("/update.tar.gz"), 0);

    // The user's choice must now do the download and the installation in one go, without
    // installNow being called.
    updater->installFoundUpdate();
    ASSERT_TRUE(queue.runUntil([this] { return terminations > 0 || delegate.lastError; }));
    EXPECT_EQ(terminations, 1) << ::testing::PrintToString(delegate.events);
    EXPECT_EQ(BundleVersion::read(installed)->build, 45);
}

// Catches a schedule that never fires, fires although automatic checks are off, or forgets the
// settings between launches.
TEST_F(StandardUpdaterTest, AutomaticChecksRunHourlyOnTheInjectedClockAndPersist) {
    serveFeed("");
    start();
    EXPECT_TRUE(updater->automaticallyChecksForUpdates());
    clock->advance(std::chrono::minutes(59));
    // The condition is never met, so this just runs the queue for 100 ms, giving a check that came
    // too early time to reach the server.
    queue.runUntil([] { return false; }, std::chrono::milliseconds(100));
    EXPECT_EQ(server.hits("/appcast.xml"), 0);
    clock->advance(std::chrono::minutes(1));
    ASSERT_TRUE(runUntilFinished());
    EXPECT_EQ(server.hits("/appcast.xml"), 1);
    // The time is stored as decimal text in whole seconds since the epoch: 480000 hours plus the
    // one advanced here gives 1728003600.
    EXPECT_EQ(settings[lastCheckKey],
              std::to_string(
                  std::chrono::duration_cast<std::chrono::seconds>(clock->now().time_since_epoch()).count()));

    updater->setAutomaticallyChecksForUpdates(false);
    EXPECT_EQ(settings[automaticChecksKey], "false");
    // Three hourly checks would fall due in this time, yet the count of feed requests must stay at
    // 1.
    clock->advance(std::chrono::hours(3));
    queue.runUntil([] { return false; }, std::chrono::milliseconds(100));
    EXPECT_EQ(server.hits("/appcast.xml"), 1);

    updater.reset();
    start();
    EXPECT_FALSE(updater->automaticallyChecksForUpdates()) << "read back from the app's store";
    // The clock has moved 3 hours since the only check, so the date read back has to lie exactly
    // that far behind it.
    EXPECT_EQ(updater->lastUpdateCheckDate(), clock->now() - std::chrono::hours(3));
}

// Catches the canCheckForUpdates observer missing its first value or a change.
TEST_F(StandardUpdaterTest, ObserversSeeCanCheckForUpdatesOnTheMainThread) {
    serveFeed("");
    start();
    std::vector<bool> seen;
    updater->observeCanCheckForUpdates([&](bool value) { seen.push_back(value); });
    updater->checkForUpdatesInBackground();
    ASSERT_TRUE(runUntilFinished());
    queue.drain();
    // True comes at registration, false while the check runs and true again once it is over. The
    // last one may still be queued when the cycle finishes, hence the drain above.
    EXPECT_EQ(seen, (std::vector<bool>{true, false, true}));
}

// Catches a settings store that cannot be written (its file made a folder, read-only, a full disk)
// ending the update check with an exception on the main thread, which ended the app.
TEST_F(StandardUpdaterTest, AnUnwritableSettingsStoreIsLoggedAndTheCheckGoesOn) {
    serveFeed("");
    // Only writing fails; reading still works and finds nothing stored, so the updater starts with
    // its defaults.
    settingsUnwritable = true;
    start();
    updater->checkForUpdatesInBackground();
    ASSERT_TRUE(runUntilFinished());
    EXPECT_EQ(server.hits("/appcast.xml"), 1);
    EXPECT_NO_THROW(updater->setAutomaticallyChecksForUpdates(false));
    EXPECT_FALSE(updater->automaticallyChecksForUpdates()) << "the value holds for this run";
    // One line comes from storing the time of the check and one from turning automatic checks off,
    // so each failed write is logged once.
    ASSERT_EQ(logged.size(), 2u);
    EXPECT_NE(logged[0].find("update setting UpdateLastCheckTime could not be stored"), std::string::npos)
        << logged[0];
    EXPECT_TRUE(settings.empty());
}

}  // namespace
}  // namespace clipmoor::updater
