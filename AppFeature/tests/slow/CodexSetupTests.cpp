#include <gtest/gtest.h>

#include <fstream>

#include "AppFeature/onboarding/AgentSetup.h"
#include "DemoCore/process/Shell.h"
#include "TestSupport/BuildPaths.h"
#include "TestSupport/TemporaryFolder.h"

using namespace clipmoor;
namespace fs = std::filesystem;

// The real Codex CLI (from the tests' npm lock, tests/mcp) runs the command as the user pastes it
// into an interactive bash, under a home of its own: the configuration it writes holds exactly the
// server's path, whatever characters the path has.
TEST(CodexSetup, TheRealCliStoresExactlyTheServerPath) {
    const fs::path bin = fs::path(CLIPMOOR_SOURCE_DIR) / "tests" / "mcp" / "node_modules" / ".bin";
    if (!fs::exists(bin / "codex"))
        GTEST_SKIP() << "the Codex CLI is not installed (npm ci in tests/mcp)";
    const std::optional<std::string> python = Shell::find("python3", {"/usr/bin/python3"});
    ASSERT_TRUE(python);

    clipmoor::testing::TemporaryFolder home("codex-home");
    // Set, so that a CODEX_HOME of the caller's environment is not written to.
    fs::create_directories(home.path() / ".codex");
    const fs::path server = home.path() / "Apps it's \"q\" $HOME `id` A!x é" / "Clipmoor.app" / "Contents" /
                            "MacOS" / "clipmoor-mcp";
    Shell::Options options;
    options.input = agentSetup::command(AgentSetup::codex, server) + "\n";
    options.environment =
        std::map<std::string, std::string>{{"PATH", bin.string() + ":/usr/bin:/bin"},
                                           {"HOME", home.path().string()},
                                           {"CODEX_HOME", (home.path() / ".codex").string()},
                                           {"HISTFILE", "/dev/null"}};
    options.timeout = std::chrono::seconds(60);
    const Shell::Result added = Shell::run("/bin/bash", {"--norc", "-i"}, options);
    ASSERT_TRUE(fs::exists(home.path() / ".codex" / "config.toml")) << added.stdout << added.stderr;

    const Shell::Result read = Shell::run(*python, {"-c",
                                                    "import sys, tomllib\n"
                                                    "with open(sys.argv[1], 'rb') as f:\n"
                                                    "    entry = tomllib.load(f)['mcp_servers']['clipmoor']\n"
                                                    "assert entry.get('args', []) == [], entry\n"
                                                    "sys.stdout.buffer.write(entry['command'].encode())\n",
                                                    (home.path() / ".codex" / "config.toml").string()});
    EXPECT_EQ(read.stdout, server.string()) << read.stderr;
}
