// The paths that reach the real system: copies of the app found through /proc, the relaunch that
// waits for the app to end, and the Applications folder in the home when /Applications is closed.

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "AppFeature/InstallLocation.h"
#include "AppFeature/InstanceGuard.h"
#include "AppFeature/UpdateRelaunch.h"
#include "AppTestSupport.h"
#include "TestSupport/Eventually.h"
#include "TestSupport/TemporaryFolder.h"

extern char** environ;

using namespace clipmoor;

namespace {

namespace fs = std::filesystem;

// A bundle whose executable is a copy of sleep, started: /proc shows it as a copy of that bundle.
struct RunningCopy {
    pid_t pid = 0;

    RunningCopy(const fs::path& folder, const std::string& bundleID) {
        const fs::path bundle = test::makeBundle(folder, "Clipmoor.app", bundleID, "1.0", "1");
        const fs::path executable = bundle / "Contents" / "MacOS" / "Clipmoor";
        fs::copy_file("/bin/sleep", executable);
        fs::permissions(executable, fs::perms::owner_all);
        const std::string program = executable.string();
        const char* argv[] = {program.c_str(), "30", nullptr};
        if (::posix_spawn(&pid, program.c_str(), nullptr, nullptr, const_cast<char**>(argv), environ) != 0)
            pid = 0;
    }
    // The signal that ended it, or 0 when it had to be killed here.
    int end() {
        int status = 0;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (::waitpid(pid, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > deadline) {
                ::kill(pid, SIGKILL);
                ::waitpid(pid, &status, 0);
                pid = 0;
                return 0;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        pid = 0;
        return WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    }
    ~RunningCopy() {
        if (pid > 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
    }
};

}  // namespace

// Catches copies of the app missed in /proc (or other programs taken for them), and a signal sent
// to a pid that is no copy of this app.
TEST(ProcRunningApps, FindsCopiesThroughProcAndSignalsOnlyThem) {
    clipmoor::testing::TemporaryFolder folder;
    const std::string bundleID = "app.clipmoor.test" + std::to_string(::getpid());
    RunningCopy first(folder / "a", bundleID);
    RunningCopy second(folder / "b", bundleID);
    RunningCopy other(folder / "c", bundleID + ".other");
    ASSERT_GT(first.pid, 0);
    ASSERT_GT(second.pid, 0);
    ASSERT_GT(other.pid, 0);

    ProcRunningApps apps(bundleID);
    auto copies = apps.withBundleIdentifier(bundleID);
    std::sort(copies.begin(), copies.end());
    std::vector<std::int32_t> expected{first.pid, second.pid};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(copies, expected);

    EXPECT_FALSE(apps.activate(other.pid)) << "a program of another identity";
    EXPECT_FALSE(apps.activate(::getpid())) << "a program outside any bundle";
    EXPECT_FALSE(apps.activate(0));
    EXPECT_TRUE(apps.activate(first.pid));
    EXPECT_EQ(first.end(), SIGUSR1);
    apps.terminate(second.pid);
    EXPECT_EQ(second.end(), SIGTERM);
    EXPECT_EQ(::kill(other.pid, 0), 0) << "the other program was signalled";
}

// Catches a relaunch that starts the new copy while the old one still runs, or never.
TEST(UpdateRelaunch, StartsTheCommandOnceTheAppHasEnded) {
    clipmoor::testing::TemporaryFolder folder;
    const fs::path started = folder / "started";
    int gate[2];
    ASSERT_EQ(::pipe(gate), 0);
    const pid_t app = ::fork();
    ASSERT_GE(app, 0);
    if (app == 0) {
        // The app: asks for the relaunch, then runs until the test lets it end.
        ::close(gate[1]);
        const bool asked = UpdateRelaunch::spawnAfterExit(::getpid(), {"/usr/bin/touch", started.string()});
        char byte = 0;
        [[maybe_unused]] const ssize_t ignored = ::read(gate[0], &byte, 1);
        ::_exit(asked ? 0 : 3);
    }
    ::close(gate[0]);
    // While the app runs the command waits (a short look: nothing here can be clocked).
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_FALSE(fs::exists(started)) << "the command ran while the app still ran";
    ::close(gate[1]);
    int status = 0;
    ASSERT_EQ(::waitpid(app, &status, 0), app);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the relaunch was not started";
    EXPECT_TRUE(clipmoor::testing::eventually([&] { return fs::exists(started); }))
        << "the command never ran";
}

// Catches the move offered into /Applications that cannot be written, instead of ~/Applications
// (made when missing).
TEST(InstallLocation, FallsBackToTheHomeApplicationsFolder) {
    clipmoor::testing::TemporaryFolder folder;
    const fs::path home = folder / "home";
    bool systemWritable = false;
    InstallLocations::FileSystem files{nullptr,
                                       [&](const fs::path& path) {
                                           EXPECT_EQ(path, "/Applications");
                                           return systemWritable;
                                       },
                                       [](const fs::path&) { return false; }};
    const fs::path destination = InstallLocations::applicationsFolder({}, home, files);
    EXPECT_EQ(destination, home / "Applications");
    const fs::path source = test::makeBundle(folder / "Downloads", "Clipmoor.app", "a", "1.0", "1");
    EXPECT_EQ(InstallLocations::moveToApplications(source, destination, files),
              home / "Applications" / "Clipmoor.app");
    EXPECT_TRUE(fs::exists(home / "Applications" / "Clipmoor.app" / "Contents" / "Info.plist"));

    systemWritable = true;
    EXPECT_EQ(InstallLocations::applicationsFolder({}, home, files), "/Applications");

    // The standard file system: this machine's /Applications decides.
    const bool writable = ::access("/Applications", W_OK) == 0;
    EXPECT_EQ(
        InstallLocations::applicationsFolder({}, home, InstallLocations::FileSystem::standard(home, {})),
        writable ? fs::path("/Applications") : home / "Applications");
}
