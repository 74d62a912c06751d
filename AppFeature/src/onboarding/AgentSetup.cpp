/*
 * Builds the texts that connect an agent to the MCP server: a shell command for three of the
 * agents and a JSON block for the remaining choice. It also finds the server's executable, whose
 * path goes into those texts, and words the prompt a user can hand to an agent.
 */
#include "AppFeature/onboarding/AgentSetup.h"

#include <unistd.h>

#include "DemoCore/json/JSONValue.h"
#include "DemoCore/process/ShellQuote.h"
#include "Identity/BundleLayout.h"

namespace clipmoor::agentSetup {
namespace {

// The folder name of the installed app.
constexpr std::string_view installedBundle = "Clipmoor.app";

std::string shellWord(const std::filesystem::path& path) {
    // A path never holds a NUL byte, the one thing a shell word cannot carry.
    return ShellQuote::quoted(path.native()).value_or("''");
}

}  // namespace

std::string_view title(AgentSetup agent) {
    return json::textOf(titles, agent);
}
std::string_view hint(AgentSetup agent) {
    return json::textOf(hints, agent);
}
std::string copyLabel(AgentSetup agent) {
    return std::string(title(agent)) + " setup";
}

std::string command(AgentSetup agent, const std::filesystem::path& server) {
    const std::string name(serverName);
    switch (agent) {
        case AgentSetup::claudeCode:
            return "claude mcp add --scope user " + name + " -- " + shellWord(server);
        case AgentSetup::codex:
            return "codex mcp add " + name + " -- " + shellWord(server);
        case AgentSetup::gemini:
            return "gemini mcp add --scope user " + name + " " + shellWord(server);
        case AgentSetup::json:
            break;
    }
    // No shell reads this text, so the path is escaped as a JSON string instead of being quoted as
    // a shell word.
    return "{\n  \"mcpServers\": {\n    " + JSONValue(name).jsonString() +
           ": { \"command\": " + JSONValue(server.native()).jsonString() + ", \"args\": [] }\n  }\n}";
}

std::filesystem::path mcpServerPath(const std::filesystem::path& bundle,
                                    const std::filesystem::path& applicationsFolder) {
    const std::filesystem::path inside = BundleLayout::mcpExecutable(bundle);
    std::error_code error;
    // A regular file may still lack the right to run, hence the second test. With the error
    // argument a path that cannot be examined counts as absent instead of throwing.
    if (std::filesystem::is_regular_file(inside, error) && ::access(inside.c_str(), X_OK) == 0)
        return inside;
    // The fallback is returned without a look at the disk, so the path may name a file that is not
    // there yet.
    return BundleLayout::mcpExecutable(applicationsFolder / installedBundle);
}

std::string prompt(const SiteLinks& links) {
    return "Set up Clipmoor for me from " + links.agentGuide + " and make a demo video of my app.";
}

}  // namespace clipmoor::agentSetup
