/*
 * Derives telemetry events from the requests and results of tool calls. clientEvents reports a
 * client label once per session, and events picks what to send by tool, reading the JSON leniently
 * because members may be missing. First-time flags come from the first_ callback, and asking it
 * may use the key up, so the code takes care when it asks. The session counters are held by shared
 * pointer, so copies of this object count together and lock around each use.
 */
#include "AppFeature/ToolTelemetry.h"

#include <algorithm>
#include <cctype>

#include "AppFeature/DiagnosticsLog.h"
#include "DemoCore/documents/ISO8601.h"
#include "DemoCore/documents/Project.h"
#include "DemoCore/documents/ProjectLibrary.h"
#include "DemoCore/tools/ToolNames.h"

namespace clipmoor {
namespace {

// Empty when the result, the member or a boolean value is missing, so each caller picks its own
// default with value_or.
std::optional<bool> boolMember(const std::optional<JSONValue>& value, std::string_view key) {
    if (!value)
        return std::nullopt;
    const JSONValue* member = value->get(key);
    return member ? member->boolValue() : std::nullopt;
}

// The pointer leads into value, so value must outlive its use.
const JSONValue::Array* arrayMember(const std::optional<JSONValue>& value, std::string_view key) {
    if (!value)
        return nullptr;
    const JSONValue* member = value->get(key);
    return member ? member->asArray() : nullptr;
}

std::optional<std::string> errorCode(const std::optional<ToolError>& error) {
    return error ? std::optional<std::string>(error->code) : std::nullopt;
}

// The shortened stem matches "Validation", "validator" and "invalidated" alike. The cast to
// unsigned char is needed because tolower is undefined for negative values.
bool containsValidat(const std::string& hint) {
    std::string lowered = hint;
    std::transform(lowered.begin(), lowered.end(), lowered.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lowered.find("validat") != std::string::npos;
}

}  // namespace

ToolTelemetry::ToolTelemetry(std::optional<std::filesystem::path> libraryRoot, First first,
                             ProjectLister projects)
    : libraryRoot_(std::move(libraryRoot)),
      first_(std::move(first)),
      projects_(std::move(projects)),
      session_(std::make_shared<SessionCounters>()) {}

// Splits at the first slash after any leading ones: "/acme/1.2/x" gives "acme" and "1.2/x", and
// "acme" gives an empty version. A label of slashes alone comes back whole.
std::pair<std::string, std::string> ToolTelemetry::splitClient(const std::string& label) {
    const std::size_t start = label.find_first_not_of('/');
    if (start == std::string::npos)
        return {label, ""};
    const std::size_t slash = label.find('/', start);
    if (slash == std::string::npos)
        return {label.substr(start), ""};
    return {label.substr(start, slash - start), label.substr(slash + 1)};
}

std::vector<TelemetryEvent> ToolTelemetry::clientEvents(const std::optional<std::string>& client) const {
    if (!client || client->empty())
        return {};
    {
        // The block ends the lock before first_ runs, so the callback is not called while the lock
        // is held. The whole label is remembered, so a new version of a known client is reported
        // again.
        std::lock_guard guard(session_->lock);
        if (!session_->seenClients.insert(*client).second)
            return {};
    }
    auto [name, version] = splitClient(*client);
    return {TelemetryEvent::mcpClientConnected(name, version, first_("mcp_client_connected"))};
}

TelemetryEvent ToolTelemetry::takeStartedEvent() const {
    const bool isFirst = first_("take_started");
    std::int64_t count = 0;
    {
        std::lock_guard guard(session_->lock);
        // The first take of a session gets number 1; replayed takes advance the same counter.
        count = ++session_->takesStarted;
    }
    return TelemetryEvent::takeStarted(isFirst, count);
}

TelemetryEvent ToolTelemetry::takeEndedEvent(const std::optional<JSONValue>& result,
                                             const std::optional<ToolError>& error) const {
    bool clean = false;
    std::vector<std::string> issues;
    if (error) {
        // A failed call has no issue list to read, so its error code stands in as the single issue
        // and the take counts as not clean.
        issues.push_back(error->code);
    } else {
        // A result without the flag counts as clean.
        clean = boolMember(result, "clean").value_or(true);
        if (const JSONValue::Array* list = arrayMember(result, "issues")) {
            for (const JSONValue& issue : *list) {
                const JSONValue* code = issue.get("code");
                if (code && code->asString())
                    issues.push_back(*code->asString());
            }
        }
    }
    const bool isFirst = first_("take_ended");
    // Asked only for a clean take: a callback like markFirst would otherwise spend the key on a
    // flawed take, and the first clean one would go unnoticed.
    const bool firstClean = clean ? first_("take_clean") : false;
    return TelemetryEvent::takeEnded(clean, issues, isFirst, firstClean);
}

std::vector<TelemetryEvent> ToolTelemetry::events(const std::string& tool, const JSONValue& arguments,
                                                  const std::optional<JSONValue>& result,
                                                  const std::optional<ToolError>& error,
                                                  SystemTime startedAt) const {
    std::vector<TelemetryEvent> out;
    const std::optional<ToolId> id = tools::named(tool);
    if (!id)
        return out;
    if (*id == ToolId::doctor) {
        // A doctor run that failed itself says nothing about the checks, so no event is sent.
        if (error)
            return out;
        std::vector<std::string> failed;
        if (const JSONValue::Array* checks = arrayMember(result, "checks")) {
            for (const JSONValue& check : *checks) {
                const JSONValue* status = check.get("status");
                const JSONValue* id = check.get("id");
                if (status && status->stringValue() == "fail" && id && id->asString())
                    failed.push_back(*id->asString());
            }
        }
        // Without an "ok" member the verdict follows the list: no failed checks means true.
        const bool ok = boolMember(result, "ok").value_or(failed.empty());
        out.push_back(TelemetryEvent::doctorResult(ok, failed, first_("doctor_result")));
    } else if (*id == ToolId::startTake) {
        if (!error)
            out.push_back(takeStartedEvent());
    } else if (*id == ToolId::endTake) {
        // Sent for errors too, unlike the start event above, which a failed start does not send.
        out.push_back(takeEndedEvent(result, error));
    } else if (*id == ToolId::replayFlow) {
        bool success = false;
        // Tries "ok", then "clean", then assumes success, as no error was raised.
        if (!error)
            success = boolMember(result, "ok").value_or(boolMember(result, "clean").value_or(true));
        out.push_back(TelemetryEvent::flowReplayed(success));
        std::vector<JSONValue> takes;
        // A replay may return a list of takes or be a single take itself. Two listed takes with
        // ids give one flow event and two pairs of started and ended events.
        if (const JSONValue::Array* list = arrayMember(result, "takes"))
            takes = *list;
        else if (result && result->get("take_id"))
            takes.push_back(*result);
        for (const JSONValue& take : takes) {
            if (!take.get("take_id"))
                continue;
            out.push_back(takeStartedEvent());
            out.push_back(takeEndedEvent(take, std::nullopt));
        }
    } else if (*id == ToolId::render) {
        // first_ is asked even when the render failed, so a failed first render can use up the
        // key; export and prepare ask only on success.
        out.push_back(TelemetryEvent::renderFinished(!error, first_("render_finished"), errorCode(error)));
    } else if (*id == ToolId::exportVideo) {
        bool validatorFailed = false;
        // An explicit "ok": false in the validation settles it; otherwise the error's hint is
        // searched, and a call without an error counts as not failed by the validator.
        const JSONValue* validation = result ? result->get("validation") : nullptr;
        if (validation && validation->asObject() && validation->get("ok") &&
            validation->get("ok")->boolValue() == false)
            validatorFailed = true;
        else
            validatorFailed = error && containsValidat(error->hint);
        std::vector<std::string> presets;
        if (const JSONValue* list = arguments.get("presets"); list && list->asArray()) {
            for (const JSONValue& preset : *list->asArray()) {
                if (preset.asString())
                    presets.push_back(*preset.asString());
            }
        }
        // Without any usable preset one event still goes out, named after the bundle, such as
        // "bundle_web" for "web", or "document" when there is none.
        if (presets.empty()) {
            const JSONValue* bundle = arguments.get("bundle");
            presets.push_back(bundle && bundle->asString() ? "bundle_" + *bundle->asString() : "document");
        }
        // Asked once before the loop, so all presets of one call share the answer; asking per
        // preset could mark just the first of them.
        const bool isFirst = error ? false : first_("export_ok");
        for (const std::string& preset : presets)
            out.push_back(
                TelemetryEvent::exportEvent(preset, !error, validatorFailed, isFirst, errorCode(error)));
    } else if (*id == ToolId::prepareIOS || *id == ToolId::prepareMacOS) {
        const std::string platform = *id == ToolId::prepareIOS ? "ios" : "macos";
        const bool isFirst = error ? false : first_("project_prepared");
        out.push_back(TelemetryEvent::projectPrepared(platform, !error, isFirst, errorCode(error)));
        const JSONValue* project = result ? result->get("project") : nullptr;
        // Preparing an existing project also succeeds, so the creation date has to show that this
        // call made it.
        if (!error && project && project->asString() && isNewProject(*project->asString(), startedAt))
            out.push_back(TelemetryEvent::projectCreated(platform));
    }
    return out;
}

bool ToolTelemetry::isNewProject(const std::string& slug, SystemTime since) const {
    if (!libraryRoot_ || !projects_)
        return false;
    for (const auto& [projectSlug, createdAt] : projects_(*libraryRoot_)) {
        if (projectSlug != slug)
            continue;
        auto created = parseDateTime(createdAt);
        // The two seconds allow for stamps coarser than the clock: a call started at 10:00:05.7
        // accepts a project stamped 10:00:05, since the limit is 10:00:03.7. A date that cannot be
        // parsed counts as not new.
        return created && *created >= since - std::chrono::seconds(2);
    }
    return false;
}

// Pairs each project's folder with its creation date, the shape isNewProject reads.
std::vector<std::pair<std::string, std::string>> ToolTelemetry::libraryProjects(
    const std::filesystem::path& root) {
    std::vector<std::pair<std::string, std::string>> out;
    try {
        for (const ProjectLibrary::ProjectEntry& entry : ProjectLibrary(root).projectEntries())
            out.emplace_back(entry.folder, entry.project.createdAt);
    } catch (const std::exception&) {
        // Drops a partial list, so a library that cannot be read looks empty and no project in it
        // passes as new.
        out.clear();
    }
    return out;
}

}  // namespace clipmoor
