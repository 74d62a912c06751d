/*
 * Builds telemetry events from plain values and keeps the small facts that some of them need. The
 * TelemetryEvent factories neither send nor store anything; whether something is a first time
 * comes in as an argument. markFirst and InstallFacts::previousVersion remember their answers in
 * UserDefaults, so calling them changes what the next call returns. ToolTelemetry and ToolRouter
 * use the factories for tool calls.
 */
#include "AppFeature/Telemetry.h"

#include <sys/xattr.h>

#include <algorithm>

namespace clipmoor {
namespace {

// {"a", "b"} gives "a,b" and an empty list gives "". Items are not escaped, so a comma inside one
// reads as a separator.
std::string joined(const std::vector<std::string>& items) {
    std::string text;
    for (const std::string& item : items) {
        if (!text.empty())
            text += ",";
        text += item;
    }
    return text;
}

// A missing value leaves the key out altogether instead of storing a null.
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
    // A successful call thus has no error_code key, and a caller without a label has no client
    // key.
    putOptional(event.properties, "error_code", errorCode);
    putOptional(event.properties, "client", client);
    return event;
}

// The failed checks go out both as text and as a number: {"a", "b"} becomes "a,b" with a count of
// 2, and no failures become "" with 0.
TelemetryEvent TelemetryEvent::doctorResult(bool ok, const std::vector<std::string>& failedChecks,
                                            bool isFirst) {
    return {"doctor_result",
            {{"ok", ok},
             {"failed_checks", joined(failedChecks)},
             {"failed_count", static_cast<std::int64_t>(failedChecks.size())},
             {"is_first", isFirst}}};
}

TelemetryEvent TelemetryEvent::takeStarted(bool isFirst, std::int64_t takeInSession) {
    return {"take_started", {{"is_first", isFirst}, {"take_in_session", takeInSession}}};
}

// ToolTelemetry passes its clean flag as success, so a take that ended without an error can still
// report false here.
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

// Describes one preset; an export of several presets makes one event for each. The source is fixed
// to "mcp".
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

TelemetryEvent TelemetryEvent::exception(const TelemetryException& exception) {
    // Each frame is turned into a JSON value first, so the property holds a real array, unlike the
    // comma-joined lists of the other events.
    JSONValue::Array frames(exception.frames.begin(), exception.frames.end());
    return {"$exception",
            {{"kind", exception.kind},
             {"area", exception.area},
             {"type", exception.type},
             {"message", exception.message},
             {"frames", std::move(frames)},
             {"extra", exception.extra}}};
}

// Returns true the first time a key is seen and false from then on. With ["export_ok"] stored,
// "take_started" saves ["export_ok", "take_started"] and returns true; asking again returns false
// without writing.
bool markFirst(const std::string& key, UserDefaults& defaults) {
    std::vector<std::string> marked;
    if (auto stored = defaults.value("TelemetryFirsts"); stored && stored->asArray()) {
        for (const JSONValue& item : *stored->asArray()) {
            // Items that are not text are dropped here, and so disappear from the store at the
            // next save.
            if (auto text = item.stringValue())
                marked.push_back(*text);
        }
    }
    if (std::find(marked.begin(), marked.end(), key) != marked.end())
        return false;
    marked.push_back(key);
    // Sorting makes the stored list independent of the order in which the keys first came up.
    std::sort(marked.begin(), marked.end());
    try {
        defaults.set("TelemetryFirsts", JSONValue(JSONValue::Array(marked.begin(), marked.end())));
    } catch (const std::exception&) {
        // An unsaved key is not reported as first, because it would count as first again on the
        // next call.
        return false;
    }
    return true;
}

namespace InstallFacts {

// The first match decides: an existing cask folder gives "brew" even when the bundle also carries
// a download mark. An unreadable folder counts as absent.
std::string installMethod(const std::filesystem::path& bundleURL,
                          const std::vector<std::filesystem::path>& caskFolders) {
    for (const std::filesystem::path& folder : caskFolders) {
        std::error_code ignored;
        if (std::filesystem::exists(folder, ignored))
            return "brew";
    }
    // Browsers on Linux mark what they download with its origin address; a size query is enough.
    if (::getxattr(bundleURL.c_str(), "user.xdg.origin.url", nullptr, 0) >= 0)
        return "dmg";
    // The fallback when neither sign is found. getxattr returns -1 both for a missing attribute
    // and for a file system without such attributes, so both cases end here.
    return "script";
}

// Reports a version change once. With "1.0" stored and "1.1" running it returns "1.0" and stores
// "1.1", so the next call returns nothing. Any difference counts, a step back to a lower version
// too, and a first run has nothing to compare with.
std::optional<std::string> previousVersion(const std::string& current, UserDefaults& defaults) {
    // Must be read before the set below overwrites it.
    const std::optional<std::string> previous = defaults.string("TelemetryLastVersion");
    try {
        defaults.set("TelemetryLastVersion", JSONValue(current));
    } catch (const std::exception&) {
        // Without a saved version the same change would be reported again at every call, so it is
        // not reported at all.
        return std::nullopt;
    }
    if (previous && *previous != current)
        return previous;
    return std::nullopt;
}

}  // namespace InstallFacts

}  // namespace clipmoor
