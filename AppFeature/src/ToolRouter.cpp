/*
 * Takes each tool request to the service that answers it and reports how it went. handle wraps
 * route: it tells the observer, runs the call, turns anything thrown into an error response, then
 * writes the log line, the telemetry and the finishing notice. route looks the name up in a fixed
 * table and adjusts the result for screenshots and library access. The services sit behind one
 * shared pointer to const, so copies of a router use the same set.
 */
#include "AppFeature/ToolRouter.h"

#include <algorithm>
#include <array>

#include "AppFeature/AppDoctor.h"
#include "FlowEngine/ToolArguments.h"

namespace clipmoor {
namespace {

using Route = ToolRouter::Route;

// A new tool needs its row here. The array is sized by tools::all, so a surplus row fails to
// compile, but a missing one only leaves a value-initialised pair at the end.
constexpr std::array<std::pair<ToolId, Route>, tools::all.size()> routes{{
    {ToolId::listTargets, Route::studio},
    {ToolId::prepareIOS, Route::studio},
    {ToolId::prepareMacOS, Route::studio},
    {ToolId::launchApp, Route::studio},
    {ToolId::observe, Route::studio},
    {ToolId::screenshot, Route::screenshot},
    {ToolId::doctor, Route::doctor},
    {ToolId::updateStatus, Route::updates},
    {ToolId::sendFeedback, Route::feedback},
    {ToolId::tap, Route::studio},
    {ToolId::typeText, Route::studio},
    {ToolId::swipe, Route::studio},
    {ToolId::scroll, Route::studio},
    {ToolId::press, Route::studio},
    {ToolId::waitFor, Route::studio},
    {ToolId::mark, Route::studio},
    {ToolId::startTake, Route::studio},
    {ToolId::endTake, Route::studio},
    {ToolId::saveFlow, Route::studio},
    {ToolId::replayFlow, Route::studio},
    {ToolId::retake, Route::studio},
    {ToolId::render, Route::mediaInLibrary},
    {ToolId::storyboard, Route::mediaInLibrary},
    {ToolId::exportVideo, Route::mediaInLibrary},
    {ToolId::listMusic, Route::media},
    {ToolId::importVideo, Route::importer},
}};

// Only the presence of the key counts; its value is left for the media service to judge.
bool hasTakeId(const JSONValue& arguments) {
    return arguments.asObject() && arguments.get("take_id");
}

}  // namespace

// Empty both for a name that is no tool and for a tool without a row; route sends either to the
// studio.
std::optional<ToolRouter::Route> ToolRouter::routeOf(std::string_view tool) {
    const std::optional<ToolId> id = tools::named(tool);
    if (!id)
        return std::nullopt;
    for (const auto& [routed, route] : routes) {
        if (routed == *id)
            return route;
    }
    return std::nullopt;
}

ToolRouter::ToolRouter(Services services, ToolTelemetry telemetry, Observer observer)
    : services_(std::make_shared<const Services>(std::move(services))),
      telemetry_(std::move(telemetry)),
      observer_(std::move(observer)) {}

JSONValue ToolRouter::route(const IPCRequest& request, Sender sender) const {
    const Services& s = *services_;
    // Every request on the socket has a caller; a peer that could not be read is pid 0, which never
    // owns a session.
    const std::optional<StudioCaller> caller =
        sender == Sender::user ? std::nullopt
                               : std::optional(StudioCaller{request.helperPid.value_or(0), request.client});
    // Comes before any check that can throw, so a refused call still counts as activity.
    s.studio->noteActivity(caller);

    const std::string& tool = request.tool;
    // A name that is no tool is the studio's to refuse ("unknown_tool"), without probing folders.
    Route route = routeOf(tool).value_or(Route::studio);
    // With a take_id the picture comes through the media service and needs the library folder;
    // without one the studio takes it. The route is no longer screenshot after this, so that case
    // below just completes the switch.
    if (route == Route::screenshot)
        route = hasTakeId(request.arguments) ? Route::mediaInLibrary : Route::studio;
    // Plain media calls such as listMusic skip this check, so they still work while the library
    // folder is refused. The timeout is handed to the check along with the folder.
    if ((route == Route::mediaInLibrary || route == Route::importer) && s.folders) {
        if (auto refused = s.folders->check(s.media->libraryRoot().string(), folderTimeout))
            throw *refused;
    }
    switch (route) {
        case Route::doctor:
            return runDoctor(*s.studio, request.arguments, request.cwd, s.bundle, s.applicationsFolder);
        case Route::feedback:
            return s.feedback->run(request.arguments, request.cwd);
        case Route::importer:
            return s.importer->run(request.arguments, request.cwd);
        case Route::media:
        case Route::mediaInLibrary:
            return s.media->handle(tool, request.arguments);
        case Route::updates:
            throw notAvailableError(tool);
        case Route::studio:
        case Route::screenshot:
            break;
    }
    return s.studio->handle(tool, request.arguments, request.cwd, caller);
}

IPCResponse ToolRouter::handle(const IPCRequest& request, Sender sender) const {
    const Services& s = *services_;
    const SystemTime start = s.clock->now();
    // Durations use the monotonic clock, which clock changes do not disturb. The wall-clock start
    // is kept too, because telemetry compares it with project creation dates.
    const std::chrono::nanoseconds startMonotonic = s.clock->monotonic();
    // A masked text never reaches the observer or telemetry.
    const JSONValue shownArguments = argumentsForObservers(request.tool, request.arguments);
    if (observer_)
        observer_(ToolActivity{ToolActivity::Kind::started, request.tool, shownArguments, {}, {}});

    std::optional<JSONValue> result;
    std::optional<ToolError> error;
    // After this block exactly one of result and error is set. ToolError is caught first so that
    // its own code and hint survive; other exceptions are converted.
    try {
        result = route(request, sender);
    } catch (const ToolError& thrown) {
        error = thrown;
    } catch (const std::exception& thrown) {
        error = ToolError::from(thrown);
    } catch (...) {
        error = ToolError::fromCurrentException();
    }
    // Rounds down and clamps at zero: 1,999,999 ns becomes 1 ms.
    const std::int64_t ms = std::max<std::int64_t>(
        0, std::chrono::floor<std::chrono::milliseconds>(s.clock->monotonic() - startMonotonic).count());

    if (s.log) {
        if (error)
            s.log->log("tool " + request.tool + " failed in " + std::to_string(ms) + " ms: " + error->code +
                       ": " + error->hint);
        else
            s.log->log("tool " + request.tool + " ok in " + std::to_string(ms) + " ms");
    }
    if (s.telemetry) {
        // Sent before the call's own event, so a client's connection precedes its first tool call.
        for (const TelemetryEvent& event : telemetry_.clientEvents(request.client))
            s.telemetry->track(event);
        std::optional<std::string> clientName;
        if (request.client)
            clientName = ToolTelemetry::splitClient(*request.client).first;
        // This event carries the error's code but not its hint; the hint goes to the log and the
        // observer.
        s.telemetry->track(TelemetryEvent::mcpToolCalled(
            request.tool, !error, ms, error ? std::optional<std::string>(error->code) : std::nullopt,
            clientName));
        for (const TelemetryEvent& event :
             telemetry_.events(request.tool, shownArguments, result, error, start))
            s.telemetry->track(event);
    }
    if (observer_) {
        observer_(ToolActivity{ToolActivity::Kind::finished, request.tool, shownArguments, result,
                               error ? std::optional<std::string>(error->hint) : std::nullopt});
    }
    if (error)
        return IPCResponse(request.id, *error);
    // The result can be dereferenced because no error means that route returned a value.
    return IPCResponse(request.id, *result);
}

}  // namespace clipmoor
