/*
 * Answers the MCP client's JSON-RPC messages, one line at a time. handle() parses a line,
 * dispatch() picks out the id and wraps the result, and respond() chooses the method; tool calls
 * go on through the ToolCaller to the app. Tool failures come back as results marked isError,
 * while protocol failures become JSON-RPC errors. The doctor tool also answers when the app is
 * unavailable, from checks made here. The client label set by initialize, or carried over from an
 * earlier process, is shared with the caller and added to feedback.
 */
#include "MCPServer/MCPSession.h"

#include <array>
#include <cstdint>
#include <future>
#include <utility>
#include <variant>

#include "DemoCore/doctor/DoctorReport.h"
#include "DemoCore/errors/ToolError.h"
#include "DemoCore/text/Excerpt.h"
#include "DemoCore/text/UnicodeText.h"
#include "DemoCore/tools/ToolNames.h"
#include "Identity/ApplicationsFolder.h"
#include "Identity/BundleLayout.h"
#include "MCPServer/AgentGuide.h"
#include "MCPServer/HelperIdentity.h"
#include "MCPServer/ToolCatalog.h"

namespace clipmoor {
namespace {

// A version listed here is echoed back by initialize when the client asks for it; the default
// below must stay one of these.
constexpr std::array<std::string_view, 4> supportedProtocolVersions{"2025-11-25", "2025-06-18", "2025-03-26",
                                                                    "2024-11-05"};
constexpr std::string_view defaultProtocolVersion = "2025-06-18";
constexpr std::string_view labelCharacters = "abcdefghijklmnopqrstuvwxyz0123456789._-";
constexpr std::string_view guideURI = "clipmoor://guide";
constexpr std::string_view guideMimeType = "text/markdown";
constexpr std::string_view tooOldForDoctorHint =
    "The running Clipmoor app is older than this MCP server and has no doctor: update Clipmoor (it updates "
    "itself, or rebuild it: `git pull && scripts/run.sh` in its repository).";

// Space separators (Unicode category Zs) and the tab; line breaks are not blank here.
bool isBlank(char32_t c) {
    return c == U'\t' || c == U' ' || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) ||
           c == 0x202F || c == 0x205F || c == 0x3000;
}

// Whether valid UTF-8 text holds nothing but blanks.
bool isBlankLine(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        auto byte = static_cast<unsigned char>(text[i]);
        // The lead byte gives the sequence length and the mask keeps its payload bits. For E2 80
        // 83 the length is 3, E2 & 0F gives 2, and the two next bytes extend it to 0x80 and then
        // 0x2003, a blank. The continuation bytes are read without a bounds check, so the text
        // must have been validated before.
        std::size_t length = byte < 0x80 ? 1 : byte < 0xE0 ? 2 : byte < 0xF0 ? 3 : 4;
        char32_t c = length == 1 ? byte : byte & (0x7F >> length);
        for (std::size_t k = 1; k < length; ++k)
            c = (c << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
        if (!isBlank(c))
            return false;
        i += length;
    }
    return true;
}

// Each grapheme yields exactly one ASCII character, so the limit bounds the bytes of the output
// too. "My App é" becomes "my-app--": both spaces and the accented letter turn into a dash. A
// slash is replaced as well, which keeps it free as the separator in clientLabel().
std::string cleanLabelPart(const std::string& text, std::size_t limit) {
    std::string cleaned;
    std::size_t count = 0;
    for (const auto& character : unicode::graphemes(unicode::lowercased(text))) {
        if (count == limit)
            break;
        bool allowed = character.size() == 1 && labelCharacters.find(character[0]) != std::string_view::npos;
        cleaned += allowed ? character : "-";
        ++count;
    }
    return cleaned;
}

JSONValue textContent(std::string text) {
    return JSONValue::object({{"type", "text"}, {"text", std::move(text)}});
}

// The error travels as a normal result with isError set, so the agent sees its text instead of a
// protocol failure.
JSONValue failureResult(ToolError error) {
    std::string text;
    try {
        text = error.json().encode();
    } catch (const JSONEncodingError&) {
        // Evidence that cannot be written must not cost the agent the error itself.
        error.details.reset();
        text = error.json().encode();
    }
    return JSONValue::object(
        {{"content", JSONValue::array({textContent(std::move(text))})}, {"isError", true}});
}

JSONValue unencodableResult(const JSONEncodingError& problem) {
    return failureResult(
        ToolError(std::string(codes::internal),
                  std::string("The app's result cannot be written as JSON: ") + problem.what()));
}

// The encoding happens inside the try because that is where unwritable text in the app's result
// shows up; the agent then gets an internal error result instead of an exception leaving the
// session.
JSONValue successResult(const JSONValue& result) {
    try {
        // An image with data becomes its own content item, and the remaining fields follow as text
        // without it, so the picture is not sent twice. An image without data stays in the text as
        // it is.
        const JSONValue* image = result.get("image");
        if (image && image->get("data")) {
            const JSONValue* mimeType = image->get("mime_type");
            JSONValue imageContent =
                JSONValue::object({{"type", "image"},
                                   {"data", *image->get("data")},
                                   {"mimeType", mimeType ? *mimeType : JSONValue("image/png")}});
            return JSONValue::object(
                {{"content", JSONValue::array({std::move(imageContent),
                                               textContent(result.setting("image", std::nullopt).encode())})},
                 {"isError", false}});
        }
        return JSONValue::object(
            {{"content", JSONValue::array({textContent(result.encode())})}, {"isError", false}});
    } catch (const JSONEncodingError& problem) {
        return unencodableResult(problem);
    }
}

std::string joined(const std::vector<std::string>& names) {
    std::string text;
    for (const auto& name : names) {
        if (!text.empty())
            text += ", ";
        text += name;
    }
    return text;
}

JSONValue guideMessage() {
    return JSONValue::object({{"role", "user"}, {"content", textContent(AgentGuide::guide())}});
}

}  // namespace

MCPSession::MCPSession(ToolCaller& caller, EnvironmentChecks environment, Options options)
    : caller_(caller),
      environment_(std::move(environment)),
      arguments_(std::move(options.arguments)),
      applicationsFolder_(std::move(options.applicationsFolder)),
      serverVersion_(std::move(options.serverVersion)),
      initialized_(options.initialized),
      client_(std::move(options.client)) {
    // A resumed session gets no second initialize from the client, so the caller must learn the
    // label here.
    if (client_)
        caller_.setClient(client_);
}

std::optional<std::string> MCPSession::handle(std::string_view line) {
    // This comes before the blank test, whose decoder relies on valid UTF-8. The id cannot be
    // known yet, so the error carries a null id.
    if (!unicode::isValidUTF8(line))
        return errorResponse(nullptr, parseErrorCode, "parse error").encode();
    if (isBlankLine(line))
        return std::nullopt;
    JSONValue message;
    try {
        message = JSONValue::parse(line);
    } catch (const JSONDecodingError&) {
        return errorResponse(nullptr, parseErrorCode, "parse error").encode();
    }
    std::optional<JSONValue> response = dispatch(message);
    if (!response)
        return std::nullopt;
    try {
        return response->encode();
    } catch (const JSONEncodingError& problem) {
        // The id is kept so that the client can match this error to its request and does not wait
        // forever.
        const JSONValue* id = response->get("id");
        return errorResponse(
                   id ? *id : JSONValue(), internalErrorCode,
                   std::string("internal error: the answer cannot be written as JSON: ") + problem.what())
            .encode();
    }
}

// Stricter than dispatch(), which also answers a message that has an id but no method.
// HelperRuntime uses this to decide whether a line is worth a check for a replaced bundle.
bool MCPSession::isRequest(std::string_view line) {
    if (!unicode::isValidUTF8(line))
        return false;
    try {
        JSONValue message = JSONValue::parse(line);
        const JSONValue* id = message.get("id");
        const JSONValue* method = message.get("method");
        return id && !id->isNull() && method && method->asString();
    } catch (const JSONDecodingError&) {
        return false;
    }
}

std::optional<JSONValue> MCPSession::dispatch(const JSONValue& message) {
    // A message without an id is a notification and gets no answer. It is dropped before
    // respond(), so it has no effect either, whatever its method.
    const JSONValue* id = message.get("id");
    if (!id || id->isNull())
        return std::nullopt;
    const JSONValue* methodValue = message.get("method");
    // A missing or non-string method becomes empty text, matches nothing in respond() and ends as
    // "method not found".
    std::string method = methodValue && methodValue->asString() ? *methodValue->asString() : std::string();
    const JSONValue* paramsValue = message.get("params");
    JSONValue params = paramsValue ? *paramsValue : JSONValue(JSONValue::Object{});
    std::optional<JSONValue> result = respond(method, params);
    if (!result)
        return errorResponse(*id, methodNotFoundCode, "method not found: " + excerpt(method));
    return JSONValue::object({{"id", *id}, {"jsonrpc", "2.0"}, {"result", std::move(*result)}});
}

// An empty optional means the method is unknown; dispatch() turns it into the error. The prompt
// and resource reads ignore their params, as the guide is the one thing on offer: any name or URI
// returns it.
std::optional<JSONValue> MCPSession::respond(std::string_view method, const JSONValue& params) {
    if (method == "initialize")
        return initialize(params);
    if (method == "ping")
        return JSONValue(JSONValue::Object{});
    if (method == "tools/list")
        return JSONValue::object({{"tools", ToolCatalog::json()}});
    if (method == "tools/call")
        return callTool(params);
    if (method == "prompts/list") {
        return JSONValue::object(
            {{"prompts",
              JSONValue::array({JSONValue::object({{"name", "film_demo"},
                                                   {"description", "How to plan and film a demo."},
                                                   {"arguments", JSONValue(JSONValue::Array{})}})})}});
    }
    if (method == "prompts/get") {
        return JSONValue::object({{"description", "How to plan and film a demo with Clipmoor."},
                                  {"messages", JSONValue::array({guideMessage()})}});
    }
    if (method == "resources/list") {
        return JSONValue::object(
            {{"resources",
              JSONValue::array({JSONValue::object(
                  {{"uri", guideURI}, {"name", "Clipmoor agent guide"}, {"mimeType", guideMimeType}})})}});
    }
    if (method == "resources/read") {
        return JSONValue::object(
            {{"contents",
              JSONValue::array({JSONValue::object(
                  {{"uri", guideURI}, {"mimeType", guideMimeType}, {"text", AgentGuide::guide()}})})}});
    }
    return std::nullopt;
}

JSONValue MCPSession::initialize(const JSONValue& params) {
    const JSONValue* requested = params.get("protocolVersion");
    // Asking for "2024-11-05" gets that version back; an unlisted or missing version gets the
    // default, which leaves it to the client whether to go on.
    std::string version(defaultProtocolVersion);
    if (requested && requested->asString()) {
        for (auto supported : supportedProtocolVersions) {
            if (*requested->asString() == supported)
                version = supported;
        }
    }
    initialized_ = true;
    // Without a usable name the earlier label stays, both here and in the caller.
    if (auto label = clientLabel(params.get("clientInfo"))) {
        client_ = label;
        caller_.setClient(client_);
    }
    JSONValue empty(JSONValue::Object{});
    // listChanged is declared because HelperRuntime::run() sends that notification when the
    // catalog differs after a hand-over.
    return JSONValue::object(
        {{"protocolVersion", version},
         {"capabilities", JSONValue::object({{"tools", JSONValue::object({{"listChanged", true}})},
                                             {"prompts", empty},
                                             {"resources", empty}})},
         {"serverInfo", JSONValue::object({{"name", ToolCatalog::serverName}, {"version", serverVersion_}})},
         {"instructions", AgentGuide::instructions()}});
}

// Checks the name against the catalog before anything reaches the app. A missing name is treated
// as empty text, and missing arguments as an empty object.
JSONValue MCPSession::callTool(const JSONValue& params) {
    const JSONValue* nameValue = params.get("name");
    std::string name = nameValue && nameValue->asString() ? *nameValue->asString() : std::string();
    const JSONValue* argumentsValue = params.get("arguments");
    JSONValue arguments = argumentsValue ? *argumentsValue : JSONValue(JSONValue::Object{});

    if (tools::named(name) == ToolId::sendFeedback && client_ && arguments.asObject()) {
        // The label splits at its first slash: "my-app/1.2" gives the name "my-app" and the
        // version "1.2". Without a slash the whole label is the name and the version is null.
        auto slash = client_->find('/');
        JSONValue version = slash == std::string::npos ? JSONValue() : JSONValue(client_->substr(slash + 1));
        arguments = arguments.setting("_mcp_client", JSONValue::object({{"name", client_->substr(0, slash)},
                                                                        {"version", std::move(version)}}));
    }

    if (!ToolCatalog::tool(name)) {
        return failureResult(
            ToolError(std::string(codes::unknownTool),
                      "Unknown tool " + excerpt(name) + ". Tools: " + joined(ToolCatalog::names())));
    }
    // The doctor takes its own path because it has to give a report even when the call to the app
    // fails.
    if (tools::named(name) == ToolId::doctor)
        return doctor(arguments);
    JSONValue result;
    try {
        result = caller_.call(name, arguments);
    } catch (...) {
        return failureResult(ToolError::fromCurrentException());
    }
    return successResult(result);
}

// Asks the app first and puts this server's row in front of its report. If the app is unavailable
// or does not know the tool, a report is built here instead; other errors go back to the agent
// unchanged.
JSONValue MCPSession::doctor(const JSONValue& arguments) {
    JSONValue report;
    try {
        report = caller_.call(std::string(tools::name(ToolId::doctor)), arguments);
    } catch (...) {
        ToolError error = ToolError::fromCurrentException();
        // callTool() has already found the doctor in this server's catalog, so an unknown tool
        // here comes from the app. The replaced error then becomes the app row of the fallback
        // report.
        if (error.code == codes::unknownTool)
            error = ToolError(std::string(codes::restartRequired), std::string(tooOldForDoctorHint));
        else if (!appUnavailableCodes().contains(error.code))
            return failureResult(std::move(error));
        // The environment checks run commands for up to minutes; they run on a worker of their own
        // while this thread waits, and whatever they throw stays on that worker.
        using Outcome = std::variant<JSONValue, ToolError>;
        try {
            // The worker uses this session through the captured pointer, which holds because get()
            // waits for it before the function returns. The error, the arguments and the checks
            // are copies of its own.
            std::future<Outcome> task = std::async(
                std::launch::async, [this, error, arguments, environment = environment_]() -> Outcome {
                    try {
                        return fallbackReport(error, arguments, environment);
                    } catch (...) {
                        return ToolError::fromCurrentException();
                    }
                });
            Outcome outcome = task.get();
            if (auto* failure = std::get_if<ToolError>(&outcome))
                return failureResult(std::move(*failure));
            return successResult(std::get<JSONValue>(outcome));
        } catch (...) {
            return failureResult(ToolError::fromCurrentException());
        }
    }
    return successResult(addServerCheck(report));
}

// The codes for which the doctor builds its own report instead of passing the error on.
const std::set<std::string, std::less<>>& MCPSession::appUnavailableCodes() {
    static const std::set<std::string, std::less<>> unavailable{std::string(codes::appUnreachable),
                                                                std::string(codes::updating),
                                                                std::string(codes::restartRequired)};
    return unavailable;
}

DoctorCheck MCPSession::serverCheck() const {
    // The path comes from the command line, not from the running image, so the row shows the
    // command as the client starts it.
    const std::string path = HelperIdentity::resolvedPath(arguments_).string();
    DoctorCheck row{"mcp_server", "Clipmoor MCP server", DoctorCheck::Status::ok,
                    "clipmoor-mcp " + std::string(rowVersion) + " at " + path + ".", std::nullopt};
    const std::filesystem::path bundle = installedBundle(applicationsFolder_);
    // A path outside the installed app warns, since an app update would not replace that copy. The
    // bundle folder itself is no executable and warns too.
    if (!liesInside(path, bundle) || path == bundle.string()) {
        row.status = DoctorCheck::Status::warn;
        row.detail += " The MCP command should be " + BundleLayout::mcpExecutable(bundle).string() +
                      ", so it updates together with the app.";
    }
    return row;
}

JSONValue MCPSession::addServerCheck(const JSONValue& result) const {
    // This server's row goes first and the app's rows keep their order. If the app sent no checks
    // array, the row stands alone; a result that is no object is returned unchanged.
    JSONValue::Array checks{serverCheck().json()};
    if (const JSONValue* appChecks = result.get("checks"); appChecks && appChecks->asArray())
        checks.insert(checks.end(), appChecks->asArray()->begin(), appChecks->asArray()->end());
    if (!result.asObject())
        return result;
    return result.setting("checks", JSONValue(std::move(checks)));
}

JSONValue MCPSession::fallbackReport(const ToolError& error, const JSONValue& arguments,
                                     const EnvironmentChecks& environment) const {
    const JSONValue* platform = arguments.get("platform");
    const std::string named = platform && platform->asString() ? *platform->asString() : "all";
    // Any platform other than "macos" or "ios", including a missing or misspelled one, is treated
    // as "all".
    const EnvironmentChecks::IOSRows ios = named == "macos" ? EnvironmentChecks::IOSRows::none
                                           : named == "ios" ? EnvironmentChecks::IOSRows::required
                                                            : EnvironmentChecks::IOSRows::whereFilmable;
    DoctorReport report;
    // The rows read in the order server, app, environment. The app row carries the error that led
    // to this report.
    report.checks.push_back(serverCheck());
    report.checks.push_back(DoctorCheck::failing("app", "Clipmoor app", error, false));
    for (DoctorCheck& row : environment.run(ios))
        report.checks.push_back(std::move(row));
    return report.json().setting("note", std::string(fallbackNote));
}

// Builds the label from the client's own words: "My App" with version "1.2 Beta" gives
// "my-app/1.2-beta". The limits of 40 and 24 keep it to 65 characters with the slash. A version
// without a name gives no label.
std::optional<std::string> MCPSession::clientLabel(const JSONValue* clientInfo) {
    auto member = [clientInfo](std::string_view key) {
        const JSONValue* value = clientInfo ? clientInfo->get(key) : nullptr;
        return value && value->asString() ? *value->asString() : std::string();
    };
    std::string name = cleanLabelPart(member("name"), 40);
    if (name.empty())
        return std::nullopt;
    std::string version = cleanLabelPart(member("version"), 24);
    return version.empty() ? name : name + "/" + version;
}

// Callers pass nullptr as the id when the line could not be read, which is written as a JSON null.
JSONValue MCPSession::errorResponse(const JSONValue& id, int code, std::string message) {
    return JSONValue::object(
        {{"id", id},
         {"jsonrpc", "2.0"},
         {"error", JSONValue::object({{"code", code}, {"message", std::move(message)}})}});
}

}  // namespace clipmoor
