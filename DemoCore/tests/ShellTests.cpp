#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <vector>

#include "DemoCore/process/Shell.h"
#include "TestSupport/TemporaryFolder.h"

namespace clipmoor {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const std::string sh = "/bin/sh";

Shell::Result runScript(const std::string& script, Shell::Options options = {}) {
    return Shell::run(sh, {"-c", script}, options);
}

ToolError errorOf(const std::function<void()>& body) {
    try {
        body();
    } catch (const ToolError& error) {
        return error;
    }
    ADD_FAILURE() << "no ToolError was thrown";
    return {};
}

class TemporaryFolder : public testing::TemporaryFolder {
  public:
    TemporaryFolder() : testing::TemporaryFolder("shell-test") {}

    fs::path executable(const std::string& name) const {
        fs::path file = path() / name;
        std::ofstream(file) << "#!/bin/sh\n";
        fs::permissions(file, fs::perms::owner_all);
        return file;
    }
};

// Catches a status taken from the wrong place (raw wait status, signal lost) and stderr dropped.
TEST(ShellTests, ReportsExitCodesAndSignalsAsTheStatus) {
    struct Case {
        std::string script;
        std::int32_t status;
    };
    for (const Case& c : std::vector<Case>{
             {"exit 0", 0}, {"exit 3", 3}, {"exit 255", 255}, {"kill -KILL $$", 9}, {"kill -TERM $$", 15}}) {
        SCOPED_TRACE(c.script);
        Shell::Result result = runScript(c.script);
        EXPECT_EQ(result.status, c.status);
        EXPECT_EQ(result.succeeded(), c.status == 0);
    }
    Shell::Result result = runScript("printf out; printf err >&2; exit 3");
    EXPECT_EQ(result.stdout, "out");
    EXPECT_EQ(result.stderr, "err");
}

// Catches a checked run that loses the status, the command, the trimming or the 600-character tail.
TEST(ShellTests, CheckedRunDescribesTheFailure) {
    struct Case {
        std::vector<std::string> arguments;
        std::string hint;
    };
    const std::string thousand = std::string(400, 'x') + std::string(600, 'y');
    for (const Case& c : std::vector<Case>{
             {{"-c", "echo boom >&2; exit 3"}, "sh -c echo boom >&2; exit 3 failed (3): boom"},
             {{"-c", "printf '\\n\\n  spaced  \\n\\n' >&2; exit 1", "a", "b", "c"},
              "sh -c printf '\\n\\n  spaced  \\n\\n' >&2; exit 1 a failed (1): spaced"},
             {{"-c", "printf %s \"$0\" >&2; exit 2", thousand},
              "sh -c printf %s \"$0\" >&2; exit 2 " + thousand + " failed (2): " + std::string(600, 'y')},
         }) {
        ToolError error = errorOf([&] { Shell::runChecked(sh, c.arguments); });
        EXPECT_EQ(error.code, "command_failed");
        EXPECT_EQ(error.hint, c.hint);
        EXPECT_FALSE(error.cause);
    }
    // The result itself keeps standard error whole.
    EXPECT_EQ(runScript("printf '\\n x \\n' >&2; exit 1").stderr, "\n x \n");
    EXPECT_EQ(Shell::runChecked(sh, {"-c", "echo fine"}).stdoutText(), "fine\n");
}

// Catches a full disk reported as an ordinary command failure.
TEST(ShellTests, CheckedRunRecognisesAFullDisk) {
    ToolError error = errorOf([] {
        Shell::runChecked(sh, {"-c", "echo 'write: No space left on device' >&2; exit 1"});
    });
    EXPECT_EQ(error.code, "disk_full");
    EXPECT_EQ(error.hint,
              "The disk is full: sh -c echo 'write: No space left on device' >&2; exit 1: "
              "write: No space left on device\n");
}

// Catches start failures that wait for the time-out, run through a shell or search PATH.
TEST(ShellTests, FailsToStartWithoutWaiting) {
    TemporaryFolder folder;
    struct Case {
        std::string executable;
        std::optional<fs::path> directory;
        std::string reason;
    };
    for (const Case& c : std::vector<Case>{
             {"/nonexistent/tool", std::nullopt, "No such file or directory"},
             {"sh", std::nullopt, "the executable is not named by an absolute path"},
             {sh, folder.path() / "missing", "No such file or directory"},
             {folder.path().string(), std::nullopt, "Permission denied"},
         }) {
        SCOPED_TRACE(c.executable);
        auto started = std::chrono::steady_clock::now();
        ToolError error = errorOf([&] {
            Shell::run(c.executable, {"-c", "exit 0"}, {.directory = c.directory, .timeout = 30s});
        });
        EXPECT_EQ(error.code, "command_failed");
        EXPECT_EQ(error.hint, c.executable + " could not start: " + c.reason);
        EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
    }
}

// Catches a runner that reads one pipe to its end before the other: the child would block forever
// on the full pipe it is not read from.
TEST(ShellTests, DrainsHugeOutputOnBothStreamsTogether) {
    Shell::Result result = runScript(
        "head -c 3000000 /dev/zero | tr '\\0' e >&2;"
        "head -c 5000000 /dev/zero | tr '\\0' o;"
        "head -c 3000000 /dev/zero | tr '\\0' e >&2",
        {.timeout = 60s});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.stdout.size(), 5'000'000u);
    EXPECT_EQ(result.stderr.size(), 6'000'000u);
    EXPECT_EQ(result.stdout.find_first_not_of('o'), std::string::npos);
}

// Catches input written before output is read (deadlock), and a child that exits without reading
// its input killing the calling program with SIGPIPE.
TEST(ShellTests, FeedsStandardInput) {
    EXPECT_EQ(runScript("cat", {.input = "hello\nworld"}).stdout, "hello\nworld");
    EXPECT_EQ(runScript("cat", {.input = ""}).stdout, "");
    EXPECT_EQ(runScript("cat").stdout, "");  // the null device, not the test's terminal

    std::string big(8'000'000, 'i');
    EXPECT_EQ(runScript("cat", {.input = big}).stdout.size(), big.size());
    Shell::Result early = runScript("exit 4", {.input = big});
    EXPECT_EQ(early.status, 4);
    Shell::Result closing = runScript("exec 0<&-; sleep 0.1; echo done", {.input = big});
    EXPECT_EQ(closing.stdout, "done\n");
}

// Catches a runner whose time-out waits for a child that ignores SIGTERM, misses the child's own
// children, or returns partial output as a success.
TEST(ShellTests, TimeOutEndsTheWholeProcessGroup) {
    struct Case {
        std::string name;
        std::string script;
    };
    for (const Case& c : std::vector<Case>{
             {"sleeping child", "sleep 30"},
             {"child ignoring SIGTERM", "trap '' TERM; sleep 30; sleep 30"},
             {"grandchild holding the pipe after the child exited", "sleep 30 & echo started"},
             {"grandchild ignoring SIGTERM", "(trap '' TERM; sleep 30) & wait"},
         }) {
        SCOPED_TRACE(c.name);
        auto started = std::chrono::steady_clock::now();
        ToolError error = errorOf([&] { runScript(c.script, {.timeout = 50ms, .killGrace = 100ms}); });
        EXPECT_EQ(error.code, "timeout");
        EXPECT_EQ(error.hint, "command timed out");
        EXPECT_LT(std::chrono::steady_clock::now() - started, 10s);
    }
}

// Catches an unbounded wait for a descendant that left the process group and keeps the pipe open.
TEST(ShellTests, StopsReadingOutputThatOutlivesTheKill) {
    if (::access("/usr/bin/setsid", X_OK) != 0)
        GTEST_SKIP() << "setsid is not installed";
    auto started = std::chrono::steady_clock::now();
    ToolError error = errorOf(
        [] { runScript("/usr/bin/setsid sleep 3 & sleep 30", {.timeout = 50ms, .killGrace = 100ms}); });
    EXPECT_EQ(error.code, "timeout");
    EXPECT_LT(std::chrono::steady_clock::now() - started, 2500ms);
}

// Catches a zero time-out that is ignored, and output of a descendant that finishes in time lost.
TEST(ShellTests, TimeOutBoundsTheWholeRun) {
    EXPECT_EQ(errorOf([] { runScript("sleep 5", {.timeout = 0s}); }).code, "timeout");
    Shell::Result late = runScript("(sleep 0.2; echo late) & echo early", {.timeout = 10s});
    EXPECT_EQ(late.status, 0);
    EXPECT_EQ(late.stdout, "early\nlate\n");
}

// Catches the child inheriting this program's ignored SIGPIPE (tools then never stop on a closed
// pipe) or its blocked signals.
TEST(ShellTests, ChildStartsWithDefaultSignalHandling) {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    struct sigaction previous {};
    ::sigaction(SIGPIPE, &ignore, &previous);
    sigset_t blocked;
    sigemptyset(&blocked);
    sigaddset(&blocked, SIGTERM);
    sigset_t previousMask;
    pthread_sigmask(SIG_BLOCK, &blocked, &previousMask);

    Shell::Result pipe = runScript("kill -PIPE $$; echo survived");
    Shell::Result term = runScript("kill -TERM $$; echo survived");

    pthread_sigmask(SIG_SETMASK, &previousMask, nullptr);
    ::sigaction(SIGPIPE, &previous, nullptr);
    EXPECT_EQ(pipe.status, SIGPIPE);
    EXPECT_EQ(term.status, SIGTERM);
}

// Catches an environment map that replaces the inherited environment instead of adding to it.
TEST(ShellTests, AddsToTheInheritedEnvironment) {
    ::setenv("CLIPMOOR_SHELL_TEST", "inherited", 1);
    const std::string script = "printf '%s|%s|%s' \"$CLIPMOOR_SHELL_TEST\" \"$CLIPMOOR_EXTRA\" \"$HOME\"";
    const std::string home = std::getenv("HOME") ? std::getenv("HOME") : "";
    EXPECT_EQ(runScript(script).stdout, "inherited||" + home);
    EXPECT_EQ(runScript(script, {.environment = std::map<std::string, std::string>{{"CLIPMOOR_EXTRA", "x"}}})
                  .stdout,
              "inherited|x|" + home);
    EXPECT_EQ(runScript(script,
                        {.environment = std::map<std::string, std::string>{{"CLIPMOOR_SHELL_TEST", "given"}}})
                  .stdout,
              "given||" + home);
    ::unsetenv("CLIPMOOR_SHELL_TEST");
}

// Catches arguments passed through a shell (word splitting, expansion) and a directory not applied.
TEST(ShellTests, PassesArgumentsVerbatimAndRunsInTheDirectory) {
    TemporaryFolder folder;
    Shell::Result result =
        Shell::run(sh, {"-c", "printf '[%s]' \"$@\"; pwd", "zero", "a b", "$HOME", "*", ""},
                   {.directory = folder.path()});
    EXPECT_EQ(result.stdout, "[a b][$HOME][*][]" + fs::canonical(folder.path()).string() + "\n");
}

// Catches invalid UTF-8 passed on as text.
TEST(ShellTests, InvalidUTF8GivesEmptyText) {
    Shell::Result result = runScript("printf '\\377o'; printf '\\377e' >&2");
    EXPECT_EQ(result.stdout, "\xffo");
    EXPECT_EQ(result.stdoutText(), "");
    EXPECT_EQ(result.stderr, "");
}

// Catches runs that share state or reap each other's children.
TEST(ShellTests, IndependentRunsProceedInParallel) {
    std::vector<std::future<Shell::Result>> runs;
    for (int i = 0; i < 16; ++i) {
        runs.push_back(std::async(std::launch::async, [i] {
            return Shell::run(sh, {"-c", "sleep 0.05; echo $0; exit $0", std::to_string(i)});
        }));
    }
    for (int i = 0; i < 16; ++i) {
        Shell::Result result = runs[static_cast<std::size_t>(i)].get();
        EXPECT_EQ(result.status, i);
        EXPECT_EQ(result.stdout, std::to_string(i) + "\n");
    }
}

// Catches a PATH match preferred over a candidate, empty PATH entries taken as the current folder,
// and folders or non-executable files accepted.
TEST(ShellTests, FindPrefersCandidatesThenSearchesPath) {
    TemporaryFolder first;
    TemporaryFolder second;
    fs::path candidate = first.executable("tool");
    fs::path onPath = second.executable("tool");
    fs::path plain = second.path() / "plain";
    std::ofstream(plain) << "data";
    fs::create_directory(second.path() / "folder");

    const char* savedPath = std::getenv("PATH");
    std::string saved = savedPath ? savedPath : "";
    ::setenv("PATH", ("::" + second.path().string() + ":").c_str(), 1);
    EXPECT_EQ(Shell::find("tool", {"/nonexistent/tool", candidate.string()}), candidate.string());
    EXPECT_EQ(Shell::find("tool", {plain.string()}), onPath.string());
    EXPECT_EQ(Shell::find("plain", {}), std::nullopt);
    EXPECT_EQ(Shell::find("folder", {}), std::nullopt);
    EXPECT_EQ(Shell::find("absent", {}), std::nullopt);
    ::unsetenv("PATH");
    EXPECT_EQ(Shell::find("tool", {}), std::nullopt);
    ::setenv("PATH", saved.c_str(), 1);
}

}  // namespace
}  // namespace clipmoor
