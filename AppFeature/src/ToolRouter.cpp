#include "AppFeature/ToolRouter.h"

#include <cmath>

#include "AppFeature/AppDoctor.h"

namespace clipmoor {
namespace {

bool hasTakeId(const JSONValue& arguments) {
    return arguments.asObject() && arguments.get("take_id");
}

bool needsLibraryFolder(const std::string& tool, const JSONValue& arguments) {
    return tool == "render" || tool == "export" || tool == "storyboard" || tool == "import_video" ||
           (tool == "screenshot" && hasTakeId(arguments));
}

}  // namespace

ToolRouter::ToolRouter(Services services, ToolTelemetry telemetry, Observer observer)
    : services_(std::make_shared<const Services>(std::move(services))),
      telemetry_(std::move(telemetry)),
      observer_(std::move(observer)) {}

JSONValue ToolRouter::route(const IPCRequest& request) const {
    const Services& s = *services_;
    std::optional<StudioCaller> caller;
    if (request.helperPid)
        caller = StudioCaller{*request.helperPid, request.client};
    s.studio->noteActivity(caller);

    const std::string& tool = request.tool;
    if (needsLibraryFolder(tool, request.arguments) && s.folders) {
        if (auto refused = s.folders->check(s.media->libraryRoot().string(), folderTimeout))
            throw *refused;
    }
    if (tool == "doctor")
        return runDoctor(*s.studio, request.arguments, request.cwd, s.bundle);
    if (tool == "send_feedback")
        return s.feedback->run(request.arguments, request.cwd);
    if (tool == "render" || tool == "export" || tool == "storyboard" || tool == "list_music" ||
        (tool == "screenshot" && hasTakeId(request.arguments)))
        return s.media->handle(tool, request.arguments);
    if (tool == "import_video")
        return s.importer->run(request.arguments, request.cwd);
    return s.studio->handle(tool, request.arguments, request.cwd, caller);
}

IPCResponse ToolRouter::handle(const IPCRequest& request) const {
    const Services& s = *services_;
    const SystemTime start = s.clock();
    const double startMs = s.monotonicMs();
    if (observer_)
        observer_(ToolActivity{ToolActivity::Kind::started, request.tool, request.arguments, {}, {}});

    std::optional<JSONValue> result;
    std::optional<ToolError> error;
    try {
        result = route(request);
    } catch (const ToolError& thrown) {
        error = thrown;
    } catch (const std::exception& thrown) {
        error = ToolError::from(thrown);
    } catch (...) {
        error = ToolError::fromCurrentException();
    }
    const auto ms = static_cast<std::int64_t>(std::floor(std::max(0.0, s.monotonicMs() - startMs)));

    if (s.log) {
        if (error)
            s.log->log("tool " + request.tool + " failed in " + std::to_string(ms) + " ms: " + error->code +
                       ": " + error->hint);
        else
            s.log->log("tool " + request.tool + " ok in " + std::to_string(ms) + " ms");
    }
    if (s.telemetry) {
        for (const TelemetryEvent& event : telemetry_.clientEvents(request.client))
            s.telemetry->track(event);
        std::optional<std::string> clientName;
        if (request.client)
            clientName = ToolTelemetry::splitClient(*request.client).first;
        s.telemetry->track(TelemetryEvent::mcpToolCalled(
            request.tool, !error, ms, error ? std::optional<std::string>(error->code) : std::nullopt,
            clientName));
        for (const TelemetryEvent& event :
             telemetry_.events(request.tool, request.arguments, result, error, start))
            s.telemetry->track(event);
    }
    if (observer_) {
        observer_(ToolActivity{ToolActivity::Kind::finished, request.tool, request.arguments, result,
                               error ? std::optional<std::string>(error->hint) : std::nullopt});
    }
    if (error)
        return IPCResponse(request.id, *error);
    return IPCResponse(request.id, *result);
}

}  // namespace clipmoor
