#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>

#include "DemoCore/errors/ToolError.h"
#include "DemoCore/process/ChildProcess.h"
#include "TestSupport/TemporaryFolder.h"

namespace clipmoor {
namespace {

namespace fs = std::filesystem;

bool processExists(pid_t pid) {
    return ::kill(pid, 0) == 0 || errno != ESRCH;
}

// Catches a child left a zombie or still running once its handle is gone, a child in the caller's
// process group (a group signal would miss it), the caller's streams inherited, and the overlay
// not reaching the child.
TEST(ChildProcessTests, RunsInItsOwnGroupWithTheOverlayAndIsReapedWhenDropped) {
    auto child = ChildProcess::spawn("/bin/sleep", {"30"}, {{"CHILD_MARK", "overlaid"}});
    const pid_t pid = child->pid();
    EXPECT_TRUE(child->isRunning());
    EXPECT_EQ(::getpgid(pid), pid);
    const fs::path proc = "/proc/" + std::to_string(pid);
    for (const char* stream : {"0", "1", "2"})
        EXPECT_EQ(fs::read_symlink(proc / "fd" / stream), "/dev/null") << stream;
    child.reset();
    EXPECT_FALSE(processExists(pid));
}

// Catches the overlay not reaching the child, or replacing the rest of the environment.
TEST(ChildProcessTests, ChildSeesTheEnvironmentWithTheOverlay) {
    testing::TemporaryFolder folder;
    const fs::path seen = folder.path() / "seen";
    auto child = ChildProcess::spawn("/usr/bin/python3",
                                     {"-c",
                                      "import os, sys; open(sys.argv[1], 'w').write(os.environ['CHILD_MARK'] "
                                      "+ ' ' + str('PATH' in os.environ))",
                                      seen.string()},
                                     {{"CHILD_MARK", "overlaid"}});
    child->waitForExit();
    std::ifstream file(seen);
    std::string text;
    std::getline(file, text);
    EXPECT_EQ(text, "overlaid True");
}

// Catches an exited child reported as running, and a start failure reported as success.
TEST(ChildProcessTests, ExitedChildIsNotRunningAndAMissingProgramFailsToStart) {
    auto child = ChildProcess::spawn("/bin/true", {}, {});
    child->waitForExit();
    EXPECT_FALSE(child->isRunning());
    EXPECT_FALSE(processExists(child->pid()));
    try {
        ChildProcess::spawn("/nonexistent/broker", {}, {});
        FAIL() << "started";
    } catch (const ToolError& error) {
        EXPECT_EQ(error.code, "command_failed");
        EXPECT_NE(error.hint.find("/nonexistent/broker could not start"), std::string::npos) << error.hint;
    }
}

// Catches a lost exit status (a failed tool taken for a good one), standard error not reaching the
// pipe, and a child that ignores SIGTERM outliving `end`.
TEST(ChildProcessTests, ErrorPipeExitStatusAndEndingAStubbornChild) {
    FileDescriptor errors;
    auto child = ChildProcess::spawn("/bin/sh", {"-c", "echo oops >&2; exit 3"}, {}, errors);
    child->waitForExit();
    EXPECT_EQ(child->exitStatus(), 3);
    char buffer[16] = {};
    EXPECT_EQ(::read(errors.get(), buffer, sizeof buffer), 5);
    EXPECT_EQ(std::string(buffer), "oops\n");

    // The child says when its traps are set, so a loaded machine cannot deliver the signal first.
    FileDescriptor ready;
    auto stubborn = ChildProcess::spawn(
        "/bin/sh", {"-c", "trap '' TERM INT; echo ready >&2; while :; do sleep 0.05; done"}, {}, ready);
    EXPECT_EQ(stubborn->exitStatus(), std::nullopt);
    char readiness[8] = {};
    ASSERT_EQ(::read(ready.get(), readiness, 6), 6);
    stubborn->signal(SIGINT);
    ::usleep(100000);
    EXPECT_TRUE(stubborn->isRunning());
    stubborn->end(0.2);
    EXPECT_FALSE(processExists(stubborn->pid()));
    EXPECT_EQ(stubborn->exitStatus(), 128 + SIGKILL);
}

}  // namespace
}  // namespace clipmoor
