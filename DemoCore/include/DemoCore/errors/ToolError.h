#pragma once
// The one structured error of the system. Every failure that can reach an agent is thrown as a
// ToolError or converted into one at the tool boundary. It travels in two forms: the coded form
// inside IPC responses (keys are the field names) and the agent form (snake_case keys, recovery
// fields filled from the error catalogue).

#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "DemoCore/json/JSONCoder.h"
#include "DemoCore/json/JSONValue.h"

namespace clipmoor {

class ErrorCatalog;

struct FixStep {
    enum class Action { shell, tool, editProject, askUser, openURL, wait, info };

    Action action = Action::info;
    std::string text;
    std::optional<std::string> command;
    std::optional<std::string> tool;
    std::optional<JSONValue> arguments;
    std::optional<std::string> url;
    std::optional<bool> needsPassword;

    static FixStep shell(std::string text, std::string command, bool needsPassword = false);
    static FixStep toolCall(std::string text, std::string tool,
                            std::optional<JSONValue> arguments = std::nullopt);
    static FixStep editProject(std::string text);
    static FixStep askUser(std::string text);
    // The command is `open "<url>"`, the address between double quotes as given.
    static FixStep openURL(std::string text, std::string url);
    static FixStep wait(std::string text);
    static FixStep info(std::string text);

    // Agent form: "action", "text", then "command", "tool", "arguments", "url" when present and
    // "needs_password" only when true.
    JSONValue json() const;

    friend bool operator==(const FixStep&, const FixStep&) = default;
};

class ToolError : public std::exception {
  public:
    using Code = std::string;

    Code code;
    std::string hint;
    std::optional<JSONValue> details;
    std::optional<std::string> cause;
    std::optional<std::vector<FixStep>> fix;
    std::optional<bool> retryable;
    std::optional<std::int64_t> retryAfterMs;
    std::optional<bool> needsUser;
    std::optional<std::string> tellUser;
    std::optional<std::string> docs;

    ToolError() = default;
    ToolError(Code code, std::string hint, std::optional<JSONValue> details = std::nullopt);

    // Recovery advice given by the producer; `docs` stays absent.
    struct Advice {
        std::optional<std::string> cause;
        std::optional<std::vector<FixStep>> fix;
        std::optional<bool> retryable;
        std::optional<std::int64_t> retryAfterMs;
        std::optional<bool> needsUser;
        std::optional<std::string> tellUser;
        std::optional<JSONValue> details;
    };
    ToolError(Code code, std::string hint, Advice advice);

    // The conversion of any thrown error: a ToolError stays as it is, a full disk becomes
    // "disk_full", a path that cannot be used a plain answer naming it with `details.path`
    // ("not_found", "folder_access_denied", or "bad_request" for a file where a folder belongs, a
    // folder where a file belongs, a read-only file system or a path too long), everything else
    // "internal" with the error's text as the hint.
    static ToolError from(const std::exception& error);
    // For use in a catch (...) block.
    static ToolError fromCurrentException();

    ToolError withHint(std::string newHint) const;

    // Agent form, with the built-in catalogue or a given one.
    JSONValue json() const;
    JSONValue json(const ErrorCatalog& catalog) const;

    // "<code>: <hint>"
    std::string description() const { return code + ": " + hint; }
    const char* what() const noexcept override;

    friend bool operator==(const ToolError& a, const ToolError& b);

  private:
    mutable std::string whatText_;
};

// Codes the core creates; the catalogue has an entry for each.
namespace codes {
inline constexpr std::string_view appUnreachable = "app_unreachable";
inline constexpr std::string_view unknownTool = "unknown_tool";
inline constexpr std::string_view commandFailed = "command_failed";
inline constexpr std::string_view timeout = "timeout";
inline constexpr std::string_view unsupportedVersion = "unsupported_version";
inline constexpr std::string_view badRequest = "bad_request";
inline constexpr std::string_view appCrashed = "app_crashed";
inline constexpr std::string_view diskFull = "disk_full";
inline constexpr std::string_view internal = "internal";
inline constexpr std::string_view notImplemented = "not_implemented";
inline constexpr std::string_view updating = "updating";
inline constexpr std::string_view restartRequired = "restart_required";
}  // namespace codes

namespace json {
// The coded form: the field names as keys (ToolError.cpp holds the field tables).
template <>
struct Coder<FixStep> {
    static JSONValue encode(const FixStep& step);
    static FixStep decode(const JSONValue& value, const CodingPath& path);
};
template <>
struct Coder<ToolError> {
    static JSONValue encode(const ToolError& error);
    static ToolError decode(const JSONValue& value, const CodingPath& path);
};
}  // namespace json

}  // namespace clipmoor
