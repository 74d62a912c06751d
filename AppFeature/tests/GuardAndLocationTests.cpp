/*
 * Checks how a starting copy deals with another running copy, where the app is installed and moved
 * to, and how its state survives a relaunch. The outside world comes in through small structures
 * of callbacks and a manual clock, so the tests choose what the disk, trash, windows and time
 * report. Sockets and files are real but live in temporary folders. InstanceGuard is used in
 * steps: probe() finds a listener, decide() turns the result into an action, and waitUntilGone()
 * polls until the other copy has closed its socket.
 */
#include <gtest/gtest.h>

#include "AppFeature/InstallLocation.h"
#include "AppFeature/InstanceGuard.h"
#include "AppFeature/UpdateRelaunch.h"
#include "AppTestSupport.h"
#include "IPC/UnixSocket.h"
#include "Identity/BundleVersion.h"

namespace clipmoor {

namespace {
// Build and process id are the two values that vary; the rest is fixed so that it can't explain a
// different decision.
PeerInfo peer(std::int64_t build, std::int32_t pid) {
    return {"1.0", build, 2, 1, std::nullopt, pid, {}, {}};
}
// A probe without a peer means that something is listening but gave no answer, which differs from
// having no probe at all.
InstanceGuard::Probe probeWith(std::optional<PeerInfo> p) {
    return {nullptr, std::move(p)};
}
}  // namespace

// Only build numbers decide; a silent peer is alive.
TEST(InstanceGuard, DecidesByBuild) {
    const PeerInfo local = peer(118, 10);
    using namespace InstanceGuard;
    EXPECT_TRUE(std::holds_alternative<Proceed>(decide(local, std::nullopt)));
    // Build 200 is higher than the local 118, but the process id is the local one, so the peer is
    // this process itself and there is nobody to yield to.
    EXPECT_TRUE(std::holds_alternative<Proceed>(decide(local, probeWith(peer(200, 10)))));
    EXPECT_TRUE(std::holds_alternative<TerminateUnknown>(decide(local, probeWith(PeerInfo::unknown()))));
    // Build 0 is handled like an unknown peer and not as a very old version.
    EXPECT_TRUE(std::holds_alternative<TerminateUnknown>(decide(local, probeWith(peer(0, 11)))));
    EXPECT_TRUE(std::holds_alternative<RelaunchOlder>(decide(local, probeWith(peer(110, 11)))));
    // Equal builds yield too: the copy already running wins the tie, and the result carries its
    // process id, 11.
    EXPECT_EQ(std::get<YieldTo>(decide(local, probeWith(peer(118, 11)))).pid, 11);
    EXPECT_EQ(std::get<YieldTo>(decide(local, probeWith(peer(120, 11)))).pid, 11);
    EXPECT_TRUE(std::holds_alternative<YieldToSilent>(decide(local, probeWith(std::nullopt))));
}

// Nothing listening, or a stale socket file: proceed at once.
TEST(InstanceGuard, NoListenerMeansNoProbe) {
    test::TempFolder folder;
    const std::string path = (folder.path() / "ipc.sock").string();
    EXPECT_FALSE(InstanceGuard::probe(path, peer(1, 1)));
    { auto stale = UnixSocket::listen(path, 1); }
    std::ofstream(folder.path() / "ipc.sock.keep");
    // The listener above was closed at the end of its block, so nobody answers at this path any
    // more.
    EXPECT_FALSE(InstanceGuard::probe(path, peer(1, 1)));
}

// Catches a poll that waits for real, runs past its time-out, or keeps polling after the other copy
// has gone: the one-second poll runs on the injected clock.
TEST(InstanceGuard, WaitUntilGonePollsEverySecondOnTheClock) {
    // Reports no running apps, so the socket alone tells whether the other copy is still there.
    struct NoApps final : RunningApps {
        bool activate(std::int32_t) override { return false; }
        std::vector<std::int32_t> withBundleIdentifier(const std::string&) override { return {}; }
        void terminate(std::int32_t) override {}
    } apps;
    test::TempFolder folder;
    const std::string path = (folder.path() / "ipc.sock").string();
    std::shared_ptr<UnixSocket> copy = UnixSocket::listen(path, 128);
    test::ManualClock clock{test::appEpoch};
    const InstanceGuard::Environment environment{apps, "app.clipmoor.Clipmoor", clock, {}};

    // The listener stays open, so the whole limit is used: 60 seconds at one poll a second make 60
    // sleeps, and the clock ends exactly 60 seconds on.
    InstanceGuard::waitUntilGone(path, std::chrono::seconds(60), environment);
    EXPECT_EQ(clock.sleeps(), 60);
    EXPECT_EQ(clock.now() - test::appEpoch, std::chrono::seconds(60));

    // The count goes on from 60 and already includes the sleep in progress. The socket closes
    // during sleep 63, the third of this wait, and the next check sees it, so there is no sleep
    // 64.
    clock.onSleep = [&](std::chrono::duration<double> length) {
        EXPECT_EQ(length, InstanceGuard::pollInterval);
        if (clock.sleeps() == 63)
            copy.reset();
    };
    InstanceGuard::waitUntilGone(path, std::chrono::seconds(60), environment);
    EXPECT_EQ(clock.sleeps(), 63);

    std::stop_source stop;
    stop.request_stop();
    InstanceGuard::waitUntilGone(
        path, std::chrono::seconds(60),
        InstanceGuard::Environment{apps, "app.clipmoor.Clipmoor", clock, stop.get_token()});
    EXPECT_EQ(clock.sleeps(), 63);
}

TEST(InstallLocation, ClassifiesAndConvertsRawValues) {
    struct Case {
        const char* path;
        std::optional<bool> readOnly;
        bool writable;
        InstallLocation expected;
    };
    // The order of the checks shows in the first case: it is read-only as well, but the
    // translocation path wins. An unknown read-only state counts as not read-only, and a missing
    // write permission matters once the volume itself is writable.
    for (const Case& c : {Case{"/private/var/folders/x/AppTranslocation/1/Clipmoor.app", true, true,
                               InstallLocation::translocated},
                          Case{"/media/dmg/Clipmoor.app", true, true, InstallLocation::readOnlyVolume},
                          Case{"/home/me/Downloads/Clipmoor.app", std::nullopt, true, InstallLocation::ok},
                          Case{"/opt/Clipmoor.app", false, false, InstallLocation::needsAdmin}}) {
        SCOPED_TRACE(c.path);
        InstallLocations::FileSystem files{[&](const std::filesystem::path&) { return c.readOnly; },
                                           [&](const std::filesystem::path&) { return c.writable; }, nullptr};
        EXPECT_EQ(InstallLocations::classify(c.path, files), c.expected);
    }
    EXPECT_EQ(InstallLocations::rawValue(InstallLocation::readOnlyVolume), "read_only_volume");
    EXPECT_EQ(InstallLocations::fromRawValue("needs_admin"), InstallLocation::needsAdmin);
    // Raw values must match in full; a part of one gives no location.
    EXPECT_FALSE(InstallLocations::fromRawValue("admin"));
}

// The move replaces an older bundle (to the trash) and clears a stale staging copy.
TEST(InstallLocation, MoveReplacesOlderBundleSafely) {
    test::TempFolder folder;
    const auto source = test::makeBundle(folder.path() / "dl", "Clipmoor.app", "a", "2.0", "2");
    const auto destination = folder.path() / "Apps";
    test::makeBundle(destination, "Clipmoor.app", "a", "1.0", "1");
    // The leftover staging folder has content, so it has to be removed with everything in it
    // before the new copy can take its place.
    std::filesystem::create_directories(destination / ".Clipmoor.app.moving" / "junk");
    std::vector<std::filesystem::path> trashed;
    // The trash callback really moves the old bundle away and reports success, which frees the
    // name for the new one. The two disk queries are left null because the move is expected to do
    // without them.
    InstallLocations::FileSystem files{nullptr, nullptr, [&](const std::filesystem::path& p) {
                                           trashed.push_back(p);
                                           std::filesystem::rename(p, folder.path() / "trashed.app");
                                           return true;
                                       }};
    const auto moved = InstallLocations::moveToApplications(source, destination, files);
    EXPECT_EQ(moved, destination / "Clipmoor.app");
    EXPECT_EQ(BundleVersion::read(moved)->build, 2);
    // Just the old bundle went to the trash; the stale staging folder was cleared without it.
    EXPECT_EQ(trashed.size(), 1u);
    EXPECT_FALSE(std::filesystem::exists(destination / ".Clipmoor.app.moving"));
    // A folder given in the environment is returned as it stands, even though it doesn't exist.
    EnvironmentMap environment{{"CLIPMOOR_APPLICATIONS_DIR", "/nowhere/yet"}};
    EXPECT_EQ(InstallLocations::applicationsFolder(environment, "/home/me", files), "/nowhere/yet");
}

// The relaunch context counts once and only while younger than 300 s.
TEST(UpdateRelaunch, ContextRestoresOnceWhileYoung) {
    test::TempFolder folder;
    UserDefaults defaults(folder.path() / "d.json");
    test::ManualClock clock{test::appEpoch};
    bool windows = false;
    UpdateRelaunch relaunch(
        UpdateRelaunch::Environment{defaults, clock, [&] { return windows; }, nullptr, nullptr, nullptr, 1});
    // The argument comes back as hide, while closeWindows comes from the callback, which reports
    // no open windows.
    relaunch.saveContext(true);
    clock.advance(std::chrono::seconds(299));
    auto restored = relaunch.restore();
    ASSERT_TRUE(restored);
    EXPECT_TRUE(restored->hide);
    EXPECT_TRUE(restored->closeWindows);
    // The first restore used the context up, so a second one within the limit finds nothing.
    EXPECT_FALSE(relaunch.restore());

    relaunch.saveContext(false);
    // Exactly 300 seconds is already too old, and the expired context is removed from the defaults
    // as well.
    clock.advance(std::chrono::seconds(300));
    EXPECT_FALSE(relaunch.restore());
    EXPECT_FALSE(defaults.value(UpdateRelaunch::contextKey));
    EXPECT_FALSE(relaunch.isValidlySigned("/x.app")) << "without a signature check nothing is accepted";
}

}  // namespace clipmoor
