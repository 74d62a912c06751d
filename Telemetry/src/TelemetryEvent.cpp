/*
 * Builds each telemetry event as a name with a set of JSON properties, so the names and keys sent
 * are spelled in one place. Ordinary events are sent as built. An exception also carries its
 * source record, from which wireProperties() makes the nested, shortened and redacted form just
 * before sending or logging. isUrgent() tells the client's queue which events should not wait for
 * a full batch.
 */
#include "Telemetry/TelemetryEvent.h"

#include "DemoCore/text/TextRedactor.h"
#include "DemoCore/text/UnicodeText.h"

namespace clipmoor {
namespace {

// The frame walk in CrashFrames can give 60 frames, so a deep stack is cut again here.
constexpr std::size_t maxExceptionFrames = 40;

// {"a", "b"} gives "a,b" and an empty list gives "". Items are not quoted, so they should not
// contain commas themselves.
std::string joined(const std::vector<std::string>& items) {
    std::string text;
    for (const std::string& item : items) {
        if (!text.empty())
            text += ",";
        text += item;
    }
    return text;
}

// An absent value leaves the key out altogether instead of sending a null.
void putOptional(JSONValue::Object& properties, const char* key, const std::optional<std::string>& value) {
    if (value)
        properties[key] = *value;
}

}  // namespace

TelemetryEvent TelemetryEvent::appLaunched(bool isFirst, const std::string& installMethod) {
    return {"app_launched", {{"is_first", isFirst}, {"install_method", installMethod}}};
}

TelemetryEvent TelemetryEvent::updateInstalled(const std::string& from, const std::string& to) {
    return {"update_installed", {{"from_version", from}, {"to_version", to}}};
}

TelemetryEvent TelemetryEvent::onboardingStep(const std::string& step, const std::string& action,
                                              bool isFirst) {
    return {"onboarding_step", {{"step", step}, {"action", action}, {"is_first", isFirst}}};
}

TelemetryEvent TelemetryEvent::permissionRequested(const std::string& permission, const std::string& from) {
    return {"permission_requested", {{"permission", permission}, {"from", from}}};
}

TelemetryEvent TelemetryEvent::permissionResult(const std::string& permission, bool granted,
                                                const std::string& change) {
    return {"permission_result", {{"permission", permission}, {"granted", granted}, {"change", change}}};
}

TelemetryEvent TelemetryEvent::appQuit(std::int64_t sessionSeconds) {
    return {"app_quit", {{"session_seconds", sessionSeconds}}};
}

TelemetryEvent TelemetryEvent::mcpClientConnected(const std::string& client, const std::string& clientVersion,
                                                  bool isFirst) {
    return {"mcp_client_connected",
            {{"client", client}, {"client_version", clientVersion}, {"is_first", isFirst}}};
}

TelemetryEvent TelemetryEvent::mcpToolCalled(const std::string& tool, bool success, std::int64_t durationMs,
                                             const std::optional<std::string>& errorCode,
                                             const std::optional<std::string>& client) {
    TelemetryEvent event{"mcp_tool_called",
                         {{"tool", tool}, {"success", success}, {"duration_ms", durationMs}}};
    // Added after construction, since an initializer list cannot leave out an entry by condition.
    putOptional(event.properties, "error_code", errorCode);
    putOptional(event.properties, "client", client);
    return event;
}

TelemetryEvent TelemetryEvent::doctorResult(bool ok, const std::vector<std::string>& failedChecks,
                                            bool isFirst) {
    // The count goes along with the joined text so that failures can be counted without splitting
    // it; no failures give "" and 0.
    return {"doctor_result",
            {{"ok", ok},
             {"failed_checks", joined(failedChecks)},
             {"failed_count", static_cast<std::int64_t>(failedChecks.size())},
             {"is_first", isFirst}}};
}

TelemetryEvent TelemetryEvent::takeStarted(bool isFirst, std::int64_t takeInSession) {
    return {"take_started", {{"is_first", isFirst}, {"take_in_session", takeInSession}}};
}

TelemetryEvent TelemetryEvent::takeEnded(bool success, const std::vector<std::string>& issueCodes,
                                         bool isFirst, bool firstClean) {
    return {"take_ended",
            {{"success", success},
             {"issue_codes", joined(issueCodes)},
             {"issue_count", static_cast<std::int64_t>(issueCodes.size())},
             {"is_first", isFirst},
             {"first_clean", firstClean}}};
}

TelemetryEvent TelemetryEvent::flowReplayed(bool success) {
    return {"flow_replayed", {{"success", success}}};
}

TelemetryEvent TelemetryEvent::renderFinished(bool success, bool isFirst,
                                              const std::optional<std::string>& errorCode) {
    TelemetryEvent event{"render_finished", {{"success", success}, {"is_first", isFirst}}};
    putOptional(event.properties, "error_code", errorCode);
    return event;
}

// Not called just "export", which is a C++ keyword. The source is fixed to "mcp" here, so an
// export begun in another way would need a parameter for it.
TelemetryEvent TelemetryEvent::exportEvent(const std::string& preset, bool success, bool validatorFailed,
                                           bool isFirst, const std::optional<std::string>& errorCode) {
    TelemetryEvent event{"export",
                         {{"preset", preset},
                          {"success", success},
                          {"validator_failed", validatorFailed},
                          {"is_first", isFirst},
                          {"source", "mcp"}}};
    putOptional(event.properties, "error_code", errorCode);
    return event;
}

TelemetryEvent TelemetryEvent::projectPrepared(const std::string& platform, bool success, bool isFirst,
                                               const std::optional<std::string>& errorCode) {
    TelemetryEvent event{"project_prepared",
                         {{"platform", platform}, {"success", success}, {"is_first", isFirst}}};
    putOptional(event.properties, "error_code", errorCode);
    return event;
}

TelemetryEvent TelemetryEvent::projectCreated(const std::string& platform) {
    return {"project_created", {{"platform", platform}}};
}

// The properties keep the message and all frames as given. The copied record at the end marks the
// event as an exception, and senders must go through wireProperties() to get the redacted form.
TelemetryEvent TelemetryEvent::exception(const TelemetryException& exception) {
    JSONValue::Array frames(exception.frames.begin(), exception.frames.end());
    return {"$exception",
            {{"kind", exception.kind},
             {"area", exception.area},
             {"type", exception.type},
             {"message", exception.message},
             {"frames", std::move(frames)},
             {"extra", exception.extra}},
            exception};
}

// Kinds are compared as exact text. An "error" is an exception too, but it waits for its batch
// like any ordinary event.
bool TelemetryEvent::isUrgent() const {
    return exceptionRecord && (exceptionRecord->kind == "crash" || exceptionRecord->kind == "hang");
}

// The home folder matters only for exceptions, where the redactor uses it on the message; other
// events return a copy of their properties.
JSONValue::Object TelemetryEvent::wireProperties(const std::filesystem::path& home) const {
    if (!exceptionRecord)
        return properties;
    const TelemetryException& x = *exceptionRecord;
    std::vector<std::string> frames = x.frames;
    // The stack trace is never sent empty: without frames, the area stands in as the only one.
    if (frames.empty())
        frames.push_back(x.area);
    if (frames.size() > maxExceptionFrames)
        frames.resize(maxExceptionFrames);
    // Built key by key: nested initializer lists of JSON values trip GCC's uninitialized-use analysis.
    JSONValue::Array frameObjects;
    for (const std::string& frame : frames) {
        JSONValue::Object object;
        object["platform"] = "custom";
        object["lang"] = "cpp";
        object["function"] = frame;
        object["resolved"] = true;
        object["in_app"] = true;
        frameObjects.emplace_back(std::move(object));
    }
    JSONValue::Object mechanism;
    // True only for "error"; a crash or a hang is reported as unhandled.
    mechanism["handled"] = x.kind == "error";
    mechanism["synthetic"] = false;
    JSONValue::Object stacktrace;
    stacktrace["type"] = "raw";
    stacktrace["frames"] = std::move(frameObjects);
    JSONValue::Object entry;
    entry["type"] = unicode::firstCharacters(x.type, 80);
    // Redacted first and cut afterwards. The other way round, the cut could leave half a path that
    // the redactor no longer recognizes.
    entry["value"] = unicode::firstCharacters(TextRedactor::redact(x.message, home), 300);
    entry["mechanism"] = std::move(mechanism);
    entry["stacktrace"] = std::move(stacktrace);
    // Starts from the extra properties, so the keys set below win over an extra of the same name.
    JSONValue::Object wire = x.extra;
    JSONValue::Array list;
    list.emplace_back(std::move(entry));
    wire["$exception_list"] = std::move(list);
    // Uses the full type, not the 80 characters above, so two long types that differ only at the
    // end stay apart. Area "capture" with type "signal_11" gives "capture:signal_11".
    wire["$exception_fingerprint"] = x.area + ":" + x.type;
    wire["kind"] = x.kind;
    wire["where"] = x.area;
    return wire;
}

}  // namespace clipmoor
