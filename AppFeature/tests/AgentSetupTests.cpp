#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "AppFeature/onboarding/AgentSetup.h"
#include "AppTestSupport.h"
#include "BuildSettings/BuildSettings.h"
#include "DemoCore/process/Shell.h"
#include "Identity/BundleLayout.h"

using namespace clipmoor;
namespace fs = std::filesystem;

namespace {

// The mode goes through chmod because a stream creates the file without execute bits, and because
// chmod, unlike file creation, is not narrowed by the umask. Missing parent folders are made
// first, so callers can pass a path deep inside a bundle that does not exist yet.
void writeExecutable(const fs::path& file, const std::string& text, mode_t mode = 0755) {
    fs::create_directories(file.parent_path());
    std::ofstream(file) << text;
    ::chmod(file.c_str(), mode);
}

// A bundle whose server is an executable file.
fs::path bundleWithServer(const fs::path& folder) {
    const fs::path bundle = folder / "Clipmoor.app";
    writeExecutable(BundleLayout::mcpExecutable(bundle), "#!/bin/sh\n");
    return bundle;
}

// Stand-ins for the agents' command-line tools: each prints its name and arguments, each ended by a
// NUL, then a line feed.
struct StandIns {
    fs::path bin;
    explicit StandIns(const fs::path& folder) : bin(folder / "bin") {
        // The shell's printf repeats its format until the arguments run out, so a path split in
        // two would show up as one NUL too many.
        for (const char* tool : {"claude", "codex", "gemini"})
            writeExecutable(bin / tool, "#!/bin/sh\nprintf '%s\\0' \"$(basename \"$0\")\" \"$@\"; echo\n");
    }
    // The commands as pasted into an interactive bash, where "!" is history expansion.
    Shell::Result paste(const std::string& commands, const fs::path& home) const {
        Shell::Options options;
        options.input = commands;
        options.environment = std::map<std::string, std::string>{
            {"PATH", bin.string() + ":/usr/bin:/bin"}, {"HOME", home.string()}, {"HISTFILE", "/dev/null"}};
        options.timeout = std::chrono::seconds(20);
        return Shell::run("/bin/bash", {"--norc", "-i"}, options);
    }
};

// The NUL is appended as a character, since a string literal holding only a NUL counts as empty
// and would add nothing. For codex and mcp the result has 5 + 1 + 3 + 1 = 10 bytes.
std::string argv(std::initializer_list<std::string> words) {
    std::string joined;
    for (const std::string& word : words)
        joined += word + '\0';
    return joined;
}

}  // namespace

// Whatever the folder is called, each pasted command hands its tool exactly the server's path, and
// the snippet names it exactly for a JSON reader.
TEST(AgentSetup, PastedCommandsNameExactlyTheServer) {
    test::TempFolder folder;
    const StandIns standIns(folder.path());
    const std::optional<std::string> python = Shell::find("python3", {"/usr/bin/python3"});
    ASSERT_TRUE(python);
    // Between them the names hold what a shell or JSON treats specially: spaces, quotes,
    // backslashes, variable and command substitution, history expansion and non-ASCII letters.
    const std::vector<std::string> names{
        "My Apps", "quote\"d",     "back\\slash",  "dollar$HOME",         "tick`id`",
        "A!x",     "single'quote", "Ünïcödé 日本", "all \" \\ $ ` ! ' é", "-dash",
    };
    // All paths in one shell session and one JSON reader: each start costs a few hundred ms.
    std::string commands;
    std::string printed;
    std::string snippets;
    std::string paths;
    for (const std::string& name : names) {
        const fs::path bundle = bundleWithServer(folder.path() / name);
        // The Applications folder passed here is not created, so the match below shows that the
        // bundle's own server was chosen and not the fallback.
        const fs::path server = agentSetup::mcpServerPath(bundle, folder.path() / "Applications");
        ASSERT_EQ(server, BundleLayout::mcpExecutable(bundle)) << name;
        const std::string path = server.string();
        const std::vector<std::pair<AgentSetup, std::string>> expected{
            {AgentSetup::claudeCode,
             argv({"claude", "mcp", "add", "--scope", "user", "clipmoor", "--", path})},
            {AgentSetup::codex, argv({"codex", "mcp", "add", "clipmoor", "--", path})},
            {AgentSetup::gemini, argv({"gemini", "mcp", "add", "--scope", "user", "clipmoor", path})},
        };
        for (const auto& [agent, words] : expected) {
            const std::string command = agentSetup::command(agent, server);
            EXPECT_EQ(command.find('\n'), std::string::npos) << "one line: " << command;
            commands += command + "\n";
            printed += words + "\n";
        }
        // The snippet spans several lines, so entries are separated by a NUL, which can occur
        // neither in a path nor in JSON text.
        snippets += agentSetup::command(AgentSetup::json, server) + '\0';
        paths += path + '\0';
    }
    const Shell::Result run = standIns.paste(commands, folder.path());
    EXPECT_EQ(run.stdout, printed) << commands << run.stderr;

    // Splitting at NUL leaves an empty piece after the last terminator, hence the [:-1]. Reading
    // and writing bytes keeps Python's locale out of the comparison. If an assert or a missing key
    // stops the script, fewer paths come back and the check below fails with the traceback.
    const Shell::Result parsed =
        Shell::run(*python,
                   {"-c",
                    "import json, sys\n"
                    "for text in sys.stdin.buffer.read().split(b'\\0')[:-1]:\n"
                    "    entry = json.loads(text)['mcpServers']['clipmoor']\n"
                    "    assert entry['args'] == [], entry\n"
                    "    sys.stdout.buffer.write(entry['command'].encode() + b'\\0')\n"},
                   Shell::Options{.input = snippets});
    EXPECT_EQ(parsed.stdout, paths) << parsed.stderr;
}

// The snippet's exact shape, and the commands as the user reads them.
TEST(AgentSetup, CommandTexts) {
    const fs::path server = "/Applications/Clipmoor.app/Contents/MacOS/clipmoor-mcp";
    EXPECT_EQ(agentSetup::command(AgentSetup::json, server),
              "{\n"
              "  \"mcpServers\": {\n"
              "    \"clipmoor\": { \"command\": \"/Applications/Clipmoor.app/Contents/MacOS/clipmoor-mcp\", "
              "\"args\": [] }\n"
              "  }\n"
              "}");
    EXPECT_EQ(
        agentSetup::command(AgentSetup::claudeCode, server),
        "claude mcp add --scope user clipmoor -- '/Applications/Clipmoor.app/Contents/MacOS/clipmoor-mcp'");
    // Nothing can be escaped inside single quotes, so the apostrophe in it's closes them, follows
    // with a backslash, and opens them again.
    EXPECT_EQ(agentSetup::command(AgentSetup::gemini, "/opt/it's"),
              "gemini mcp add --scope user clipmoor '/opt/it'\\''s'");

    const std::vector<std::tuple<AgentSetup, std::string, std::string, std::string>> texts{
        {AgentSetup::claudeCode, "claudeCode", "Claude Code setup",
         "Run in Terminal, then restart the agent."},
        {AgentSetup::codex, "codex", "Codex setup", "Run in Terminal, then restart the agent."},
        {AgentSetup::gemini, "gemini", "Gemini CLI setup", "Run in Terminal, then restart the agent."},
        {AgentSetup::json, "json", "Other (JSON) setup",
         "Add to your agent's MCP settings file (Cursor, VS Code, Windsurf, Zed…)."},
    };
    for (const auto& [agent, raw, label, hint] : texts) {
        EXPECT_EQ(json::toString(agent), raw);
        EXPECT_EQ(agentSetup::copyLabel(agent), label);
        EXPECT_EQ(agentSetup::hint(agent), hint);
    }
}

// Without an executable server in the running bundle (a build folder), the installed app's is named.
TEST(AgentSetup, ServerFallsBackToTheInstalledApp) {
    test::TempFolder folder;
    const fs::path apps = folder.path() / "Applications";
    const fs::path fallback = apps / "Clipmoor.app" / "Contents" / "MacOS" / "clipmoor-mcp";
    const fs::path missing = folder.path() / "empty" / "Clipmoor.app";
    EXPECT_EQ(agentSetup::mcpServerPath(missing, apps), fallback);

    const fs::path plain = folder.path() / "plain" / "Clipmoor.app";
    // The file exists but has no execute bit, so existence alone must not be enough.
    writeExecutable(BundleLayout::mcpExecutable(plain), "not a program", 0644);
    EXPECT_EQ(agentSetup::mcpServerPath(plain, apps), fallback);

    const fs::path folderServer = folder.path() / "folder" / "Clipmoor.app";
    // Folders normally carry execute bits too, so a check of the mode alone would take this one
    // for a server.
    fs::create_directories(BundleLayout::mcpExecutable(folderServer));
    EXPECT_EQ(agentSetup::mcpServerPath(folderServer, apps), fallback);
}

// One site setting forms every link and the prompt.
TEST(AgentSetup, PromptAndLinksComeFromTheOneSite) {
    const SiteLinks links = SiteLinks::of("https://example.test/clipmoor");
    EXPECT_EQ(agentSetup::prompt(links),
              "Set up Clipmoor for me from https://example.test/clipmoor/agents.md and make a demo video of "
              "my app.");
    EXPECT_EQ(links.mcpSetupGuide, "https://example.test/clipmoor/docs/mcp-setup");
    EXPECT_EQ(links.privacyPolicy, "https://example.test/clipmoor/privacy");

    const SiteLinks& standard = SiteLinks::standard();
    EXPECT_EQ(standard.docs, build::docsURL);
    EXPECT_EQ(standard.changelog, build::changelogURL);
    EXPECT_TRUE(std::string_view(build::siteURL).starts_with("https://"));
    EXPECT_EQ(agentSetup::prompt(), "Set up Clipmoor for me from " + std::string(build::siteURL) +
                                        "/agents.md and make a demo video of my app.");
}

// The hand set-up starts at Claude Code and reads the server's place anew for each command.
TEST(AgentSetup, ModelFollowsTheChoiceAndTheServersPlace) {
    // The lambda captures server by reference, so the assignment further down changes what the
    // model reads without any call to it. Declared first, the variable also outlives the model.
    fs::path server = "/opt/Clipmoor.app/Contents/MacOS/clipmoor-mcp";
    AgentSetupModel model([&server] { return server; });
    int notices = 0;
    Observers::Subscription subscription = model.observe([&notices] { ++notices; });
    EXPECT_EQ(model.agent(), AgentSetup::claudeCode);
    EXPECT_EQ(model.copyLabel(), "Claude Code setup");
    model.select(AgentSetup::json);
    // Choosing the current agent again must not notify, so the two calls leave the count at 1.
    model.select(AgentSetup::json);
    EXPECT_EQ(notices, 1);
    EXPECT_EQ(model.copyLabel(), "Other (JSON) setup");
    EXPECT_TRUE(model.command().starts_with("{\n"));
    server = "/home/me/Downloads/Clipmoor.app/Contents/MacOS/clipmoor-mcp";
    model.select(AgentSetup::codex);
    EXPECT_EQ(model.command(), "codex mcp add clipmoor -- '" + server.string() + "'");
    EXPECT_EQ(model.hint(), "Run in Terminal, then restart the agent.");
}
