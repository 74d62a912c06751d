#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "DemoCore/process/ShellQuote.h"
#include "TestSupport/TemporaryFolder.h"

namespace fs = std::filesystem;
namespace ShellQuote = clipmoor::ShellQuote;

namespace {

// Runs `sh -c command` in `directory` and gives its standard output.
std::string runShell(const std::string& command, const fs::path& directory) {
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0)
        return "<pipe failed>";
    pid_t child = fork();
    if (child == 0) {
        dup2(pipeEnds[1], STDOUT_FILENO);
        close(pipeEnds[0]);
        close(pipeEnds[1]);
        if (chdir(directory.c_str()) != 0)
            _exit(126);
        execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    close(pipeEnds[1]);
    std::string out;
    char buffer[256];
    for (ssize_t n; (n = read(pipeEnds[0], buffer, sizeof buffer)) > 0;)
        out.append(buffer, static_cast<std::size_t>(n));
    close(pipeEnds[0]);
    waitpid(child, nullptr, 0);
    return out;
}

}  // namespace

// Catches a folder name from outside that runs a command of its own when a fix step's command is
// pasted into a shell: the command must name the folder and nothing else may happen.
TEST(ShellQuote, HostileFolderNamesStayOneArgument) {
    const clipmoor::testing::TemporaryFolder temporary("shell-quote");
    const fs::path& root = temporary.path();
    const std::vector<std::string> names{
        "a\"$(touch pwned)\"b",
        "a'$(touch pwned)'b",
        "it's `touch pwned`",
        "$HOME;touch pwned",
        "a\nb|touch pwned",
        "-rf && touch pwned",
        "~",
        "*",
        "\\'\\\"",
        "plain-name_1.0",
    };
    for (const auto& name : names) {
        SCOPED_TRACE(name);
        const fs::path folder = root / name;
        ASSERT_TRUE(fs::create_directory(folder));
        for (auto quote : {ShellQuote::quoted, ShellQuote::word}) {
            auto argument = quote(folder.string());
            ASSERT_TRUE(argument);
            EXPECT_EQ(runShell("printf '%s' " + *argument, root), folder.string());
            EXPECT_EQ(runShell("ls -d -- " + *argument, root), folder.string() + "\n");
            EXPECT_FALSE(fs::exists(root / "pwned"));
        }
        fs::remove(folder);
    }
}

// Catches plain words quoted needlessly (commands shown to the agent stay as written) and values
// that cannot be a shell argument at all being offered.
TEST(ShellQuote, Forms) {
    EXPECT_EQ(ShellQuote::quoted("it's"), "'it'\\''s'");
    EXPECT_EQ(ShellQuote::quoted(""), "''");
    EXPECT_EQ(ShellQuote::word("app.clipmoor.Clipmoor"), "app.clipmoor.Clipmoor");
    EXPECT_EQ(ShellQuote::word("https://api.clipmoor.app/healthz"), "https://api.clipmoor.app/healthz");
    EXPECT_EQ(ShellQuote::word("26.0.1"), "26.0.1");
    EXPECT_EQ(ShellQuote::word(""), "''");
    EXPECT_EQ(ShellQuote::word("~/x"), "'~/x'");
    EXPECT_EQ(ShellQuote::word("https://x.test/?a=1&b=2"), "'https://x.test/?a=1&b=2'");
    EXPECT_EQ(ShellQuote::quoted(std::string("a\0b", 3)), std::nullopt);
    EXPECT_EQ(ShellQuote::word(std::string("a\0b", 3)), std::nullopt);
}
