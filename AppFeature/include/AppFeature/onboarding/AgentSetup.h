#pragma once
// Connecting a coding agent to the bundle's MCP server: the prompt that lets the agent set itself
// up from the maker's guide, and for each kind of agent the command (or settings snippet) that
// registers the server by hand. The app only shows these for the user to copy; it writes no
// agent's configuration.
//
// The path enters a shell command only through ShellQuote (single quotes, so that no character of
// it, "!" of interactive history expansion included, is interpreted) and the snippet only through
// JSONValue, so a pasted command names exactly that path.

#include <array>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "AppFeature/settings/SiteLinks.h"
#include "DemoCore/json/EnumTexts.h"
#include "DemoCore/json/JSONCoding.h"
#include "DemoCore/time/Observers.h"

namespace clipmoor {

enum class AgentSetup { claudeCode, codex, gemini, json };

namespace json {
template <>
struct EnumStrings<AgentSetup> {
    static constexpr std::array<std::pair<AgentSetup, std::string_view>, 4> values{{
        {AgentSetup::claudeCode, "claudeCode"},
        {AgentSetup::codex, "codex"},
        {AgentSetup::gemini, "gemini"},
        {AgentSetup::json, "json"},
    }};
};
}  // namespace json

namespace agentSetup {

// In the order they are offered.
inline constexpr std::array<AgentSetup, 4> all{AgentSetup::claudeCode, AgentSetup::codex, AgentSetup::gemini,
                                               AgentSetup::json};

inline constexpr json::EnumTexts<AgentSetup, 4> titles{{
    {AgentSetup::claudeCode, "Claude Code"},
    {AgentSetup::codex, "Codex"},
    {AgentSetup::gemini, "Gemini CLI"},
    {AgentSetup::json, "Other (JSON)"},
}};

inline constexpr std::string_view terminalHint = "Run in Terminal, then restart the agent.";
inline constexpr json::EnumTexts<AgentSetup, 4> hints{{
    {AgentSetup::claudeCode, terminalHint},
    {AgentSetup::codex, terminalHint},
    {AgentSetup::gemini, terminalHint},
    {AgentSetup::json, "Add to your agent's MCP settings file (Cursor, VS Code, Windsurf, Zed…)."},
}};

// The name the server is registered under with every agent.
inline constexpr std::string_view serverName = "clipmoor";

std::string_view title(AgentSetup agent);
std::string_view hint(AgentSetup agent);
// The copy field's label: the title and " setup".
std::string copyLabel(AgentSetup agent);

// What the user pastes: a one-line shell command, or the five-line JSON snippet for other clients.
std::string command(AgentSetup agent, const std::filesystem::path& server);

// The server inside the running bundle when it is an executable file; otherwise where the
// installed app keeps it, under the Applications folder.
std::filesystem::path mcpServerPath(const std::filesystem::path& bundle,
                                    const std::filesystem::path& applicationsFolder);

// "Set up Clipmoor for me from <guide> and make a demo video of my app."
std::string prompt(const SiteLinks& links = SiteLinks::standard());

}  // namespace agentSetup

// The hand set-up a window shows: the chosen agent (Claude Code at first) and its texts. The
// server's path is looked up each time a command is read, so a moved app names its new place.
class AgentSetupModel {
  public:
    explicit AgentSetupModel(std::function<std::filesystem::path()> serverPath)
        : serverPath_(std::move(serverPath)) {}

    AgentSetup agent() const { return agent_; }
    void select(AgentSetup agent) { assignChanged(agent_, agent, observers_); }

    std::string command() const { return agentSetup::command(agent_, serverPath_()); }
    std::string copyLabel() const { return agentSetup::copyLabel(agent_); }
    std::string_view hint() const { return agentSetup::hint(agent_); }

    [[nodiscard]] Observers::Subscription observe(std::function<void()> observer) {
        return observers_.observe(std::move(observer));
    }

  private:
    std::function<std::filesystem::path()> serverPath_;
    AgentSetup agent_ = AgentSetup::claudeCode;
    Observers observers_;
};

}  // namespace clipmoor
