#pragma once
// The one list of the agent's tools, in catalogue order. The MCP server's catalogue describes each
// of them, the app's router has a route for each, and telemetry and activity name them through it:
// a new tool starts here, and the tests of the catalogue and the router fail until both know it.

#include <array>
#include <optional>
#include <string_view>
#include <utility>

namespace clipmoor {

enum class ToolId {
    listTargets,
    prepareIOS,
    prepareMacOS,
    launchApp,
    observe,
    screenshot,
    doctor,
    updateStatus,
    sendFeedback,
    tap,
    typeText,
    swipe,
    scroll,
    press,
    waitFor,
    mark,
    startTake,
    endTake,
    saveFlow,
    replayFlow,
    retake,
    render,
    storyboard,
    exportVideo,
    listMusic,
    importVideo,
};

namespace tools {

inline constexpr std::array<std::pair<ToolId, std::string_view>, 26> all{{
    {ToolId::listTargets, "list_targets"},
    {ToolId::prepareIOS, "prepare_ios"},
    {ToolId::prepareMacOS, "prepare_macos"},
    {ToolId::launchApp, "launch_app"},
    {ToolId::observe, "observe"},
    {ToolId::screenshot, "screenshot"},
    {ToolId::doctor, "doctor"},
    {ToolId::updateStatus, "update_status"},
    {ToolId::sendFeedback, "send_feedback"},
    {ToolId::tap, "tap"},
    {ToolId::typeText, "type_text"},
    {ToolId::swipe, "swipe"},
    {ToolId::scroll, "scroll"},
    {ToolId::press, "press"},
    {ToolId::waitFor, "wait_for"},
    {ToolId::mark, "mark"},
    {ToolId::startTake, "start_take"},
    {ToolId::endTake, "end_take"},
    {ToolId::saveFlow, "save_flow"},
    {ToolId::replayFlow, "replay_flow"},
    {ToolId::retake, "retake"},
    {ToolId::render, "render"},
    {ToolId::storyboard, "storyboard"},
    {ToolId::exportVideo, "export"},
    {ToolId::listMusic, "list_music"},
    {ToolId::importVideo, "import_video"},
}};

// The wire name of a tool.
constexpr std::string_view name(ToolId tool) {
    for (const auto& [id, text] : all) {
        if (id == tool)
            return text;
    }
    return {};
}

// Exact, case-sensitive; none for a name that is no tool (reserved names beginning with "_"
// included).
constexpr std::optional<ToolId> named(std::string_view text) {
    for (const auto& [id, name] : all) {
        if (name == text)
            return id;
    }
    return std::nullopt;
}

}  // namespace tools
}  // namespace clipmoor
