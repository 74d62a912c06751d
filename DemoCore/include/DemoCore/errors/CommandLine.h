#pragma once

#include <functional>

namespace clipmoor {

// Runs the body of a developer command and returns its exit status. An exception becomes one JSON
// line on stderr, the ToolError's code and hint ({"code":…,"hint":…}), and exit status 1.
int runCommand(const std::function<int()>& body);

}  // namespace clipmoor
