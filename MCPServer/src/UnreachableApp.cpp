/*
 * Fails every tool call with one fixed error, for a server that has no app to forward calls to.
 */
#include "DemoCore/ToolError.h"
#include "MCPServer/ToolCaller.h"

namespace clipmoor {

// Ignores the tool and its arguments; it never returns.
JSONValue UnreachableApp::call(const std::string&, const JSONValue&) {
    throw ToolError(
        std::string(codes::appUnreachable),
        "This clipmoor-mcp has no connection to the Clipmoor app yet, so tools cannot run. The protocol's "
        "own methods (tools/list, prompts, the guide) still work.");
}

// Nothing is forwarded, so the client label is dropped.
void UnreachableApp::setClient(const std::optional<std::string>&) {}

}  // namespace clipmoor
