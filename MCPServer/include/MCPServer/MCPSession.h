#pragma once
// The JSON-RPC 2.0 endpoint of clipmoor-mcp: one input line in, one answer line or nothing out. It
// answers the protocol's own methods, and forwards tool calls through its ToolCaller, turning the
// app's answer or error into an MCP tool result. Protocol failures are JSON-RPC error objects; tool
// failures are results marked as errors.

#include <optional>
#include <string>
#include <string_view>

#include "DemoCore/JSONValue.h"
#include "MCPServer/ToolCaller.h"

namespace clipmoor {

class MCPSession {
  public:
    static constexpr int parseErrorCode = -32700;
    static constexpr int methodNotFoundCode = -32601;
    // Only for an answer that cannot be written as JSON (a NaN in a result).
    static constexpr int internalErrorCode = -32603;

    struct Options {
        std::string serverVersion = "0.1.0";
        bool initialized = false;
        std::optional<std::string> client;
    };

    // The caller must outlive the session. A given client label is passed to the caller at once.
    MCPSession(ToolCaller& caller, Options options);

    // Blank lines and notifications give nothing; text that is not UTF-8 or not JSON gives a parse error.
    std::optional<std::string> handle(std::string_view line);
    // A JSON object with a non-null "id" and a string "method".
    static bool isRequest(std::string_view line);

    std::optional<JSONValue> dispatch(const JSONValue& message);
    // Nothing when the method is unknown.
    std::optional<JSONValue> respond(std::string_view method, const JSONValue& params);

    JSONValue initialize(const JSONValue& params);
    JSONValue callTool(const JSONValue& params);

    // The label of a clientInfo value: "name/version" cleaned to lower-case letters, digits, ".",
    // "_" and "-"; nothing without a name.
    static std::optional<std::string> clientLabel(const JSONValue* clientInfo);
    static JSONValue errorResponse(const JSONValue& id, int code, std::string message);

    bool initialized() const { return initialized_; }
    const std::optional<std::string>& client() const { return client_; }
    const std::string& serverVersion() const { return serverVersion_; }

  private:
    ToolCaller& caller_;
    std::string serverVersion_;
    bool initialized_ = false;
    std::optional<std::string> client_;
};

}  // namespace clipmoor
