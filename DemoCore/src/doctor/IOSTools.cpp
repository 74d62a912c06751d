/*
 * Tests whether the iOS command line tools are present and builds the error for when they are not.
 */
#include "DemoCore/doctor/IOSTools.h"

#include <unistd.h>

#include <filesystem>

#include "DemoCore/tools/ToolNames.h"

namespace clipmoor {

// Returns the first unusable path in the given order, or nullopt if all can be run, which includes
// an empty list.
std::optional<std::string> firstMissingTool(const std::vector<std::string>& tools) {
    for (const std::string& tool : tools) {
        std::error_code error;
        // Both tests are needed, because a directory can carry the execute bit too. The error_code
        // overload keeps a failed lookup from throwing.
        if (!std::filesystem::is_regular_file(tool, error) || ::access(tool.c_str(), X_OK) != 0)
            return tool;
    }
    return std::nullopt;
}

ToolError noXcodeError(const std::string& missingTool) {
    ToolError::Advice advice;
    advice.fix = std::vector<FixStep>{
        FixStep::info("iOS apps are filmed on a Mac with Xcode; on this computer, film a desktop app "
                      "of the X11 session instead."),
        FixStep::toolCall("List the desktop apps that can be filmed here.",
                          std::string(tools::name(ToolId::listTargets)))};
    // Repeating the call cannot help on this computer, so the advice leads to desktop apps
    // instead.
    advice.retryable = false;
    advice.needsUser = false;
    advice.details = JSONValue::object({{"missing", JSONValue(missingTool)}});
    return ToolError("xcode_missing", std::string(noXcodeText), std::move(advice));
}

}  // namespace clipmoor
