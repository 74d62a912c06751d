#pragma once
// Turns every routed tool call into exactly one response: notes the caller's activity, refuses
// early when the library folder cannot be read, dispatches through one table (tool -> service),
// logs one line, reports telemetry and tells the observer when the call starts and finishes. A name
// that is no tool goes to the studio, which refuses it with "unknown_tool". Observers and telemetry
// see the arguments with a masked text hidden. Copies share the services.

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "AppFeature/DiagnosticsLog.h"
#include "AppFeature/Services.h"
#include "AppFeature/ToolActivity.h"
#include "AppFeature/ToolTelemetry.h"
#include "DemoCore/doctor/FolderAccessProbe.h"
#include "DemoCore/tools/ToolNames.h"
#include "IPC/IPCMessages.h"
#include "Telemetry/TelemetryEvent.h"

namespace clipmoor {

class ToolRouter {
  public:
    struct Services {
        std::shared_ptr<StudioService> studio;
        std::shared_ptr<MediaService> media;
        std::shared_ptr<ToolService> importer;
        std::shared_ptr<ToolService> feedback;
        // The bundle the doctor's app row describes.
        std::filesystem::path bundle;
        // Shared with the rest of the process; outlive the router.
        DiagnosticsLog* log = nullptr;
        Telemetry* telemetry = nullptr;
        FolderAccess* folders = nullptr;
        // The call's start (wall time) and duration (monotonic); outlives the router.
        const Clock* clock = nullptr;
        // The applications folder the doctor's app row expects the bundle in.
        std::filesystem::path applicationsFolder = "/Applications";
    };
    using Observer = std::function<void(const ToolActivity&)>;

    // Where a tool goes. `updates` is answered by the service container on the main thread
    // before the router sees the call.
    enum class Route {
        studio,
        doctor,
        updates,
        feedback,
        // import_video: writes into the library folder (checked first).
        importer,
        media,
        // Media that reads the library folder (checked first).
        mediaInLibrary,
        // A take's screenshot (with "take_id") is media in the library; else the studio's.
        screenshot,
    };
    // Every tool's route; none for a name that is no tool.
    static std::optional<Route> routeOf(std::string_view tool);

    static constexpr std::chrono::duration<double> folderTimeout{3.0};

    ToolRouter(Services services, ToolTelemetry telemetry, Observer observer);

    // Who sent a call. An agent's call came through the socket and is checked against the agent that
    // owns the studio's session (a peer whose process could not be read counts as pid 0, which owns
    // nothing). The app's user (Stop Take) is no agent: the call passes that check and leaves the
    // session's owner as it was.
    enum class Sender { agent, user };

    // Never throws.
    IPCResponse handle(const IPCRequest& request, Sender sender = Sender::agent) const;
    // The tool's result, or its error thrown.
    JSONValue route(const IPCRequest& request, Sender sender = Sender::agent) const;

  private:
    std::shared_ptr<const Services> services_;
    ToolTelemetry telemetry_;
    Observer observer_;
};

}  // namespace clipmoor
