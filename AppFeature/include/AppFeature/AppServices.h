#pragma once
// The desktop app's one service container, made by the app's composition root and kept for the
// life of the process. It owns the long-lived services, builds the tool router, brings the IPC
// server up behind the single-instance guard, answers the channel's reserved requests, and shuts
// everything down in a fixed order.

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>

#include "AppFeature/AppAnalytics.h"
#include "AppFeature/DiagnosticsLog.h"
#include "AppFeature/InstanceGuard.h"
#include "AppFeature/Services.h"
#include "AppFeature/ToolActivity.h"
#include "AppFeature/ToolRouter.h"
#include "AppFeature/UpdateController.h"
#include "DemoCore/time/Lifetime.h"
#include "DemoCore/time/MainThread.h"
#include "IPC/IPCProtocol.h"
#include "IPC/IPCServer.h"
#include "Telemetry/TelemetryEvent.h"

namespace clipmoor {

class AppServices {
  public:
    struct Dependencies {
        MainExecutor& main;
        Scheduler& scheduler;
        Telemetry& telemetry;
        DiagnosticsLog& log;
        FolderAccess& folders;
        UpdateController& updates;
        RunningApps& runningApps;
        std::string bundleID;
        std::shared_ptr<StudioService> studio;
        std::shared_ptr<MediaService> media;
        std::shared_ptr<ToolService> importer;
        std::shared_ptr<ToolService> feedback;
        ToolTelemetry toolTelemetry;
        std::filesystem::path socketPath;
        std::filesystem::path bundle;
        PeerInfo peerInfo;
        std::function<bool()> appIsActive;
        // Seconds since the user's last input; none when unknown (counted as away).
        std::function<std::optional<double>()> userIdleSeconds;
        // Told on the main thread of every call's start and end (the activity monitor).
        ToolRouter::Observer activityObserver;
        // Asks the application to quit (posted to the next turn of the event loop).
        std::function<void()> terminateApp;
        // The launch report and the permission watch, run from start(); none in tests that need
        // neither.
        AppAnalytics* analytics = nullptr;
        // Where the bundle belongs to keep itself up to date (the doctor's app row).
        std::filesystem::path applicationsFolder = "/Applications";
    };

    // What the container is doing, for the windows and for tests.
    enum class State { created, starting, listening, listenFailed, givingWay, shutDown };

    explicit AppServices(Dependencies dependencies);
    ~AppServices();
    AppServices(const AppServices&) = delete;
    AppServices& operator=(const AppServices&) = delete;

    // Main thread. Builds the router and the server and starts the guard; returns before the
    // server listens. A second call does nothing, also while the first is still starting.
    void start();
    // Main thread. Stops the permission watch, the server (removing its socket), the studio and
    // telemetry.
    void shutdown();

    State state() const { return state_; }
    const std::optional<std::string>& listenError() const { return listenError_; }
    ToolCallCounter& toolActivity() { return *counter_; }
    const std::optional<ToolRouter>& router() const { return router_; }

    // The user's stop action: end_take with id 0 through the router as the user's, so it ends the
    // take of whichever agent films; not counted.
    IPCResponse stopTake();

    // Main thread.
    ActivitySnapshot activitySnapshot() const;

    // The request handler of the IPC server, safe from any thread.
    static IPCResponse handshake(const IPCRequest& request, const PeerInfo& peer);

  private:
    IPCResponse handleRequest(const IPCRequest& request);
    IPCResponse answerReserved(const IPCRequest& request);
    void finishStart(bool mustQuit);

    Dependencies d_;
    std::shared_ptr<ToolCallCounter> counter_;
    std::optional<ToolRouter> router_;
    std::unique_ptr<IPCServer> server_;
    State state_ = State::created;
    std::optional<std::string> listenError_;
    SystemTime launchedAt_;
    PermissionWatch permissionWatch_;
    std::jthread guard_;
    std::atomic<bool> closing_{false};
    Lifetime<AppServices> alive_;
};

}  // namespace clipmoor
