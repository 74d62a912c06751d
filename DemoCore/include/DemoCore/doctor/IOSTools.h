#pragma once
// Whether this computer can film iOS apps at all: Xcode's tools must be executable files here.
// Judged from the tools themselves, not the system, so a stand-in tool chain counts as present.
// The doctor, list_targets, prepare_ios and the automation tool's row give the same sentence.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "DemoCore/errors/ToolError.h"

namespace clipmoor {

inline constexpr std::string_view noXcodeText =
    "Filming iOS apps needs Xcode (xcrun, xcodebuild and the iOS Simulator), which runs only on a Mac; "
    "this computer has none, so only the desktop apps of this X11 session can be filmed here "
    "(prepare_macos).";

// The first of the tools that is no executable file, or none.
std::optional<std::string> firstMissingTool(const std::vector<std::string>& tools);
// "xcode_missing" with noXcodeText and the fix that sends the agent to the desktop apps instead;
// `missingTool` goes into the details.
ToolError noXcodeError(const std::string& missingTool);

}  // namespace clipmoor
