#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "DemoCore/process/DetachedSpawn.h"
#include "TestSupport/TemporaryFolder.h"

namespace clipmoor {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string readText(const fs::path& file) {
    std::ifstream in(file);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Waits for a file a detached program writes (it is not our child: nothing to wait on but the file).
bool appears(const fs::path& file, std::chrono::milliseconds limit = 10s) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        if (fs::exists(file) && readText(file).ends_with("end\n"))
            return true;
        std::this_thread::sleep_for(10ms);
    }
    return false;
}

// A program that writes where it runs: its parent, whether it leads its own session, its
// standard input and its open descriptors.
fs::path reporter(const testing::TemporaryFolder& folder) {
    const fs::path script = folder / "report.sh";
    std::ofstream(script) << "#!/bin/sh\n"
                             "out=\"$1\"\n"
                             "{ echo \"args $2 $3\"\n"
                             "  echo \"sid $(ps -o sid= -p $$ | tr -d ' ') pid $$\"\n"
                             "  echo \"stdin $(readlink /proc/$$/fd/0)\"\n"
                             "  echo \"fds $(ls /proc/$$/fd | wc -l)\"\n"
                             "  echo end; } > \"$out.tmp\" && mv \"$out.tmp\" \"$out\"\n";
    fs::permissions(script, fs::perms::owner_all);
    return script;
}

// Fault: the program inherits the caller's session, streams or descriptors (it would hold the
// MCP server's pipes open), or the arguments are lost.
TEST(DetachedSpawn, StartsTheProgramInASessionOfItsOwnWithNothingOfTheCaller) {
    testing::TemporaryFolder folder("detached");
    const fs::path out = folder / "report.txt";
    spawnDetached(reporter(folder).string(), {out.string(), "two words", "x"});
    ASSERT_TRUE(appears(out));
    const std::string report = readText(out);
    EXPECT_NE(report.find("args two words x"), std::string::npos) << report;
    std::istringstream lines(report);
    std::string line;
    std::getline(lines, line);
    std::getline(lines, line);
    std::istringstream words(line);
    std::string sidLabel, sid, pidLabel, pid;
    words >> sidLabel >> sid >> pidLabel >> pid;
    // The middle process made the session and ended: the program is in a session of its own but
    // does not lead it, so it can never take a terminal.
    EXPECT_NE(sid, std::to_string(::getsid(0)));
    EXPECT_NE(sid, pid);
    EXPECT_NE(report.find("stdin /dev/null"), std::string::npos) << report;
}

// Fault: a program that cannot be started counted as started (the caller would wait a full
// time-out for an app that never comes).
TEST(DetachedSpawn, AProgramThatCannotStartIsAFailureWithItsReason) {
    testing::TemporaryFolder folder("detached");
    const fs::path notExecutable = folder / "plain.txt";
    std::ofstream(notExecutable) << "text";
    struct Case {
        fs::path program;
        int code;
    };
    for (const Case& c : {Case{folder / "missing", ENOENT}, Case{notExecutable, EACCES}}) {
        SCOPED_TRACE(c.program.string());
        try {
            spawnDetached(c.program.string(), {});
            ADD_FAILURE() << "no error";
        } catch (const SpawnError& error) {
            EXPECT_EQ(error.code().value(), c.code);
            EXPECT_EQ(error.step(), "exec");
        }
    }
}

// Fault: the relaunch starts the new copy while the old process still runs (two apps on one
// socket), never starts it, or cannot be told that the program is missing.
TEST(DetachedSpawn, AfterExitOfStartsTheProgramOnlyOnceThatProcessHasEnded) {
    testing::TemporaryFolder folder("detached");
    const fs::path out = folder / "report.txt";
    const pid_t waited = ::fork();
    ASSERT_GE(waited, 0);
    if (waited == 0) {
        ::pause();
        ::_exit(0);
    }
    spawnDetached(reporter(folder).string(), {out.string()}, {.afterExitOf = waited});
    EXPECT_FALSE(appears(out, 300ms)) << "started while the process still runs";
    ::kill(waited, SIGKILL);
    int status = 0;
    ::waitpid(waited, &status, 0);
    EXPECT_TRUE(appears(out));

    try {
        spawnDetached((folder / "missing").string(), {}, {.afterExitOf = ::getpid()});
        ADD_FAILURE() << "no error";
    } catch (const SpawnError& error) {
        EXPECT_EQ(error.code().value(), ENOENT);
        EXPECT_EQ(error.step(), "access");
    }
}

// Faults: a program started for the caller to watch that is not its child (its end cannot be
// learnt), that shares the caller's session or standard output, whose standard error is lost, or
// whose failure to start is reported as a start.
TEST(DetachedSpawn, InSessionTheProgramStaysAChildWithItsStandardErrorInAFile) {
    testing::TemporaryFolder folder("detached");
    const fs::path script = folder / "dies.sh";
    std::ofstream(script)
        << "#!/bin/sh\n"
           "echo \"sid $(ps -o sid= -p $$ | tr -d ' ') pid $$ out $(readlink /proc/$$/fd/1)\" >&2\n"
           "echo \"last words $1\" >&2\n"
           "exit 3\n";
    fs::permissions(script, fs::perms::owner_all);
    const fs::path errors = folder / "stderr.log";
    std::ofstream(errors) << "from an earlier start\n";
    const pid_t pid = spawnInSession(script.string(), {"now"}, errors.string());
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid) << "not the caller's child";
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 3);
    EXPECT_EQ(readText(errors), "sid " + std::to_string(pid) + " pid " + std::to_string(pid) +
                                    " out /dev/null\nlast words now\n");

    try {
        spawnInSession((folder / "missing").string(), {}, errors.string());
        ADD_FAILURE() << "no error";
    } catch (const SpawnError& error) {
        EXPECT_EQ(error.code().value(), ENOENT);
        EXPECT_EQ(error.step(), "exec");
    }
}

}  // namespace
}  // namespace clipmoor
