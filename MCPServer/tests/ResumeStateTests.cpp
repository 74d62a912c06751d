#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "MCPServer/ResumeState.h"

namespace clipmoor {
namespace {

ResumeState sample() {
    std::string leftover("{\"id\":2}\n\0\xff\xfe tail", 16);
    return ResumeState{R"({"jsonrpc":"2.0","id":1,"method":"tools/call"})",
                       leftover,
                       true,
                       "abc123",
                       212,
                       1,
                       "claude-code/1.0.3"};
}

// Faults: binary leftover bytes damaged on the way, optional fields invented or lost.
TEST(ResumeStateTest, EnvironmentTextRoundTrips) {
    ResumeState state = sample();
    auto text = state.environmentText();
    ASSERT_TRUE(text);
    EXPECT_EQ(text->find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/="),
              std::string::npos);
    EXPECT_EQ(ResumeState::fromEnvironmentText(*text), state);

    ResumeState bare{std::nullopt, "", false, "h", 0, 2, std::nullopt};
    EXPECT_EQ(ResumeState::fromEnvironmentText(*bare.environmentText()), bare);
}

// Fault: a damaged or foreign value accepted as a state (the server would replay garbage).
TEST(ResumeStateTest, RejectsTextThatIsNotTheRecord) {
    std::string valid = *sample().environmentText();
    for (const std::string& text :
         {std::string("not base64!"), valid.substr(0, valid.size() - 1), valid + "=",
          std::string("e30="),  // {} lacks the required keys
          std::string("eyJsZWZ0b3ZlciI6IiEhIiwiaW5pdGlhbGl6ZWQiOmZhbHNlLCJjYXRhbG9nSGFzaCI6"
                      "IiIsImZyb21CdWlsZCI6MCwiaG9wcyI6MX0=")}) {  // leftover not base64
        SCOPED_TRACE(text);
        EXPECT_EQ(ResumeState::fromEnvironmentText(text), std::nullopt);
    }
}

// Fault: the variable left in the environment, so the app launched later inherits it.
TEST(ResumeStateTest, FromEnvironmentAlwaysRemovesTheVariable) {
    ::setenv("CLIPMOOR_MCP_RESUME", sample().environmentText()->c_str(), 1);
    EXPECT_EQ(ResumeState::fromEnvironment(), sample());
    EXPECT_EQ(std::getenv("CLIPMOOR_MCP_RESUME"), nullptr);
    ::setenv("CLIPMOOR_MCP_RESUME", "%%%", 1);
    EXPECT_EQ(ResumeState::fromEnvironment(), std::nullopt);
    EXPECT_EQ(std::getenv("CLIPMOOR_MCP_RESUME"), nullptr);
}

// Runs Reexec::exec in a child; its standard error and whether exec returned (exit 42).
struct ExecOutcome {
    bool returned = false;
    std::string stderrText;
};

ExecOutcome execInChild(const HelperIdentity& identity, const ResumeState& state) {
    int ends[2];
    EXPECT_EQ(::pipe(ends), 0);
    pid_t child = ::fork();
    if (child == 0) {
        ::dup2(ends[1], 2);
        ::close(ends[0]);
        Reexec::exec(identity, state, {"clipmoor-mcp"});
        ::_exit(std::getenv("CLIPMOOR_MCP_RESUME") ? 43 : 42);
    }
    ::close(ends[1]);
    std::string text;
    char buffer[256];
    ssize_t count;
    while ((count = ::read(ends[0], buffer, sizeof buffer)) > 0)
        text.append(buffer, static_cast<std::size_t>(count));
    ::close(ends[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    return {WIFEXITED(status) && WEXITSTATUS(status) == 42, text};
}

// Faults: a state larger than a new program's environment allows cut short or crashing the
// server, instead of the execution failing whole with the server still running; a fourth hop
// followed; a missing executable reported as a failed switch.
TEST(ReexecTest, RefusalsAndFailuresReturnToTheRunningServer) {
    ResumeState huge = sample();
    huge.leftover.assign(std::size_t{300} * 1024, 'x');
    ExecOutcome tooLarge = execInChild(HelperIdentity::at("/bin/true"), huge);
    EXPECT_TRUE(tooLarge.returned);
    EXPECT_EQ(tooLarge.stderrText, "clipmoor-mcp: could not switch to the updated helper (7)\n");

    ResumeState third = sample();
    third.hops = 3;
    ExecOutcome refused = execInChild(HelperIdentity::at("/bin/true"), third);
    EXPECT_TRUE(refused.returned);
    EXPECT_EQ(refused.stderrText, "");

    ExecOutcome missing = execInChild(HelperIdentity::at("/nonexistent/clipmoor-mcp"), sample());
    EXPECT_TRUE(missing.returned);
    EXPECT_EQ(missing.stderrText, "");
}

// Fault: the state not reaching the new program (it must find it in its environment).
TEST(ReexecTest, TheNewProgramReceivesTheState) {
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    std::fflush(stdout);  // the switch flushes standard output: only its own text may be there
    pid_t child = ::fork();
    if (child == 0) {
        ::dup2(ends[1], 1);
        ::close(ends[0]);
        Reexec::exec(HelperIdentity::at("/usr/bin/printenv"), sample(), {"printenv", "CLIPMOOR_MCP_RESUME"});
        ::_exit(42);
    }
    ::close(ends[1]);
    std::string text;
    char buffer[4096];
    ssize_t count;
    while ((count = ::read(ends[0], buffer, sizeof buffer)) > 0)
        text.append(buffer, static_cast<std::size_t>(count));
    ::close(ends[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_FALSE(text.empty());
    text.pop_back();
    EXPECT_EQ(ResumeState::fromEnvironmentText(text), sample());
}

}  // namespace
}  // namespace clipmoor
