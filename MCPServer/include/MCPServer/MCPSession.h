#pragma once
// The JSON-RPC 2.0 endpoint of clipmoor-mcp: one input line in, one answer line or nothing out. It
// answers the protocol's own methods, and forwards tool calls through its ToolCaller, turning the
// app's answer or error into an MCP tool result. Protocol failures are JSON-RPC error objects; tool
// failures are results marked as errors. The doctor answers even without the app: from the
// server's own environment checks.

#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "DemoCore/doctor/DoctorCheck.h"
#include "DemoCore/doctor/EnvironmentChecks.h"
#include "DemoCore/errors/ToolError.h"
#include "DemoCore/json/JSONValue.h"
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
        // The process arguments: the first names the executable the server's doctor row reports.
        std::vector<std::string> arguments;
        // The folder the doctor row expects the bundle in (Identity's `applicationsFolder`).
        std::filesystem::path applicationsFolder = "/Applications";
    };

    // The version text the server's doctor row always names.
    static constexpr std::string_view rowVersion = "0.1.0";
    static constexpr std::string_view fallbackNote =
        "Clipmoor.app did not answer, so Clipmoor's own checks (AXe, permissions) are missing: fix the app "
        "check first, then call doctor again.";

    // The caller must outlive the session. A given client label is passed to the caller at once. The
    // environment checks are the server's own, run by the doctor when the app cannot answer it.
    MCPSession(ToolCaller& caller, EnvironmentChecks environment, Options options);

    // Blank lines and notifications give nothing; text that is not UTF-8 or not JSON gives a parse error.
    std::optional<std::string> handle(std::string_view line);
    // A JSON object with a non-null "id" and a string "method".
    static bool isRequest(std::string_view line);

    std::optional<JSONValue> dispatch(const JSONValue& message);
    // Nothing when the method is unknown.
    std::optional<JSONValue> respond(std::string_view method, const JSONValue& params);

    JSONValue initialize(const JSONValue& params);
    JSONValue callTool(const JSONValue& params);
    // The app's doctor report with the server's row in front, or the server's own report when the
    // app is unreachable, updating, too old or needs a restart.
    JSONValue doctor(const JSONValue& arguments);

    // The codes that mean the app could not give its doctor report.
    static const std::set<std::string, std::less<>>& appUnavailableCodes();
    // "mcp_server": ok when the executable runs from the installed app, else a warning.
    DoctorCheck serverCheck() const;
    // The app's doctor result with the server's row first among its "checks".
    JSONValue addServerCheck(const JSONValue& result) const;
    // The server's row, the failing "app" row of `error`, the environment rows and the note. A
    // blocking call: the doctor runs it on a worker.
    JSONValue fallbackReport(const ToolError& error, const JSONValue& arguments,
                             const EnvironmentChecks& environment) const;

    // The label of a clientInfo value: "name/version" cleaned to lower-case letters, digits, ".",
    // "_" and "-"; nothing without a name.
    static std::optional<std::string> clientLabel(const JSONValue* clientInfo);
    static JSONValue errorResponse(const JSONValue& id, int code, std::string message);

    bool initialized() const { return initialized_; }
    const std::optional<std::string>& client() const { return client_; }
    const std::string& serverVersion() const { return serverVersion_; }

  private:
    ToolCaller& caller_;
    const EnvironmentChecks environment_;
    const std::vector<std::string> arguments_;
    const std::filesystem::path applicationsFolder_;
    std::string serverVersion_;
    bool initialized_ = false;
    std::optional<std::string> client_;
};

}  // namespace clipmoor
