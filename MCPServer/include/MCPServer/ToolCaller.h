#pragma once
// How the MCP session reaches the app: every tool call it does not answer itself goes through one
// of these. In the program it is the AppConnection; tests give their own.

#include <optional>
#include <string>

#include "DemoCore/json/JSONValue.h"

namespace clipmoor {

class ToolCaller {
  public:
    virtual ~ToolCaller() = default;

    // Blocks until the answer arrives. Throws the app's ToolError, or any other error, which the
    // session converts with ToolError::from.
    virtual JSONValue call(const std::string& tool, const JSONValue& arguments) = 0;
    // The client label that accompanies later calls; absent clears it.
    virtual void setClient(const std::optional<std::string>& client) = 0;
};

}  // namespace clipmoor
