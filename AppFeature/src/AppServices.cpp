/*
 * Runs the app's services from launch to quit. start() wires the router, the update controller and
 * the server, then a guard thread decides whether this instance may listen; finishStart takes the
 * verdict on the main executor and starts the server or gives way. Requests then pass through
 * handleRequest, which answers the handshake, hands update calls to the main executor and gives
 * the rest to the router. state_ decides whether start, finishStart and shutdown may act, and
 * closing_ frees handlers that wait for the main executor.
 */
#include "AppFeature/AppServices.h"

#include <cmath>
#include <limits>

#include "DemoCore/process/Threads.h"
#include "DemoCore/tools/ToolNames.h"

namespace clipmoor {

AppServices::AppServices(Dependencies dependencies)
    : d_(std::move(dependencies)),
      counter_(std::make_shared<ToolCallCounter>(d_.scheduler)),
      launchedAt_(d_.scheduler.now()),
      alive_(this) {}

AppServices::~AppServices() {
    // Set first, so that a handler waiting in answerReserved gives up before the server is
    // destroyed. The guard thread uses this object and is joined before any member goes; it is not
    // joinable when start() never ran.
    closing_ = true;
    guard_.request_stop();
    if (guard_.joinable())
        guard_.join();
    server_.reset();
}

void AppServices::start() {
    // Guarded by the state, not by the server: the server exists only once the guard has let it
    // listen, and a second start before then must not make a second server, watch or telemetry.
    if (state_ != State::created)
        return;
    state_ = State::starting;
    d_.telemetry.start();
    if (d_.analytics) {
        d_.analytics->trackLaunch(d_.bundle);
        permissionWatch_ = d_.analytics->watchPermissions();
    }

    const auto weak = alive_.weak();
    MainExecutor& main = d_.main;
    ToolRouter::Observer observer;
    if (d_.activityObserver) {
        // Captures the executor and a copy of the callback instead of this, so a posted activity
        // does not depend on the services still being alive.
        observer = [&main, forward = d_.activityObserver](const ToolActivity& activity) {
            main.post([forward, activity] { forward(activity); });
        };
    }
    ToolRouter::Services services{
        .studio = d_.studio,
        .media = d_.media,
        .importer = d_.importer,
        .feedback = d_.feedback,
        .bundle = d_.bundle,
        .log = &d_.log,
        .telemetry = &d_.telemetry,
        .folders = &d_.folders,
        .clock = &d_.scheduler,
        .applicationsFolder = d_.applicationsFolder,
    };
    // Must exist before the server starts, because handleRequest uses it without a check.
    router_.emplace(std::move(services), d_.toolTelemetry, std::move(observer));

    // The controller may ask after the services are gone; it then hears that the app is idle.
    d_.updates.setActivity([weak] {
        if (auto self = weak.lock())
            return self->activitySnapshot();
        return ActivitySnapshot::idle();
    });
    IPCServer::Options limits;
    limits.log = [this](const std::string& line) { d_.log.log(line); };
    limits.clock = &d_.scheduler;
    // Only constructed here. Listening begins in finishStart, once the guard has found that this
    // instance may stay.
    server_ = std::make_unique<IPCServer>(
        d_.socketPath.string(), [this](IPCRequest request) { return handleRequest(request); },
        std::move(limits));

    const std::string path = d_.socketPath.string();
    const PeerInfo local = d_.peerInfo;
    // The thread may use this because the destructor joins it. The posted verdict holds only a
    // weak reference, since it can run after the join.
    guard_ = startJoiningThread([this, weak, path, local](std::stop_token stop) {
        // Stays false when the check throws, so a failed check is logged and the app goes on to
        // listen.
        bool mustQuit = false;
        try {
            InstanceGuard::Environment environment{d_.runningApps, d_.bundleID, d_.scheduler, stop};
            mustQuit = InstanceGuard::check(path, local, environment);
        } catch (const std::exception& error) {
            d_.log.log(std::string("single-instance check failed: ") + error.what());
        }
        if (stop.stop_requested())
            return;
        d_.main.post([weak, mustQuit] {
            if (auto self = weak.lock())
                self->finishStart(mustQuit);
        });
    });
}

void AppServices::finishStart(bool mustQuit) {
    // shutdown() may have run between the post and this call; the server must not start after it.
    if (state_ != State::starting)
        return;
    if (mustQuit) {
        state_ = State::givingWay;
        server_.reset();
        if (d_.terminateApp)
            d_.terminateApp();
        return;
    }
    try {
        server_->start();
    } catch (const std::exception& error) {
        listenError_ = "Could not listen on " + d_.socketPath.string() + ": " + error.what();
        TelemetryException exception;
        exception.area = "ipc";
        exception.type = "listen_failed";
        exception.message = error.what();
        d_.telemetry.track(TelemetryEvent::exception(exception));
        d_.log.log(*listenError_);
        state_ = State::listenFailed;
        // Dropped after the error is recorded, so shutdown() has no server to stop.
        server_.reset();
        return;
    }
    state_ = State::listening;
    // Removed only once the socket is listening; a start that gives way or fails leaves the marker
    // in place.
    UpdateMarker::remove(UpdateMarker::url(d_.socketPath));
}

void AppServices::shutdown() {
    if (state_ == State::shutDown)
        return;
    permissionWatch_.cancel();
    // Set before the server is stopped, so that handlers waiting for the main executor return
    // instead of holding up the stop.
    closing_ = true;
    guard_.request_stop();
    // Whole seconds, rounded down: a session of 59.9 s is reported as 59.
    const auto session = std::chrono::floor<std::chrono::seconds>(d_.scheduler.now() - launchedAt_);
    d_.telemetry.track(TelemetryEvent::appQuit(session.count()));
    if (server_ && state_ == State::listening)
        server_->stop();
    state_ = State::shutDown;
    d_.studio->shutdown();
    // Flushed last, so that the quit event and whatever the steps above track are included.
    d_.telemetry.flush();
}

// Takes the router's path like a socket request, but as the user and without being counted as a
// tool call. Before start() there is no router and the answer is the not-available error.
IPCResponse AppServices::stopTake() {
    IPCRequest request;
    request.id = 0;
    request.tool = std::string(tools::name(ToolId::endTake));
    request.arguments = JSONValue::Object{};
    return router_ ? router_->handle(request, ToolRouter::Sender::user)
                   : IPCResponse(0, notAvailableError(request.tool));
}

IPCResponse AppServices::handshake(const IPCRequest& request, const PeerInfo& peer) {
    try {
        return IPCResponse(request.id, json::encode(peer));
    } catch (const std::exception&) {
        return IPCResponse(request.id, ToolError(std::string(codes::internal), "handshake encoding failed"));
    }
}

IPCResponse AppServices::handleRequest(const IPCRequest& request) {
    if (request.tool == IPCProtocol::helloTool) {
        const auto weak = alive_.weak();
        // A client's hello also prompts a due update check. It is posted, so the handshake does
        // not wait for it.
        d_.main.post([weak] {
            if (auto self = weak.lock())
                self->d_.updates.checkIfDue(self->d_.scheduler.now());
        });
        return handshake(request, d_.peerInfo);
    }
    if (request.tool == IPCProtocol::relaunchWhenIdleTool ||
        ToolRouter::routeOf(request.tool) == ToolRouter::Route::updates)
        return answerReserved(request);
    // end() is called only when begin() counted the call; otherwise the number in flight would
    // drop below the calls really running.
    const bool counted = counter_->begin(request.tool);
    IPCResponse response = router_->handle(request);
    if (counted)
        counter_->end();
    return response;
}

IPCResponse AppServices::answerReserved(const IPCRequest& request) {
    // The controller lives on the main thread: hop there and wait, but give up when the app quits
    // meanwhile, so that a request never holds the server's shut-down.
    auto promise = std::make_shared<std::promise<JSONValue>>();
    auto answer = promise->get_future();
    const auto weak = alive_.weak();
    // The promise is shared because the task or the status callback may come after the handler has
    // given up. If the services are gone no value is set, and the wait ends through closing_.
    d_.main.post([weak, request, promise] {
        auto self = weak.lock();
        if (!self)
            return;
        UpdateController& updates = self->d_.updates;
        if (request.tool == IPCProtocol::relaunchWhenIdleTool) {
            const JSONValue* path = request.arguments.get("bundle_path");
            const std::string bundle = path && path->asString() ? *path->asString() : "";
            // A missing, empty or non-string bundle_path is answered with accepted false, without
            // asking the controller.
            const bool accepted = !bundle.empty() && updates.relaunchWhenIdle(bundle);
            promise->set_value(JSONValue::object({{"accepted", accepted}}));
            return;
        }
        updates.updateStatus(request.arguments, [promise](JSONValue result) { promise->set_value(result); });
    });
    // Waits in slices of 100 ms, which bounds how long quitting goes unnoticed.
    while (answer.wait_for(std::chrono::milliseconds(100)) != std::future_status::ready) {
        if (closing_)
            return IPCResponse(request.id,
                               ToolError("updating", "Clipmoor is quitting. Retry the call shortly."));
    }
    return IPCResponse(request.id, answer.get());
}

ActivitySnapshot AppServices::activitySnapshot() const {
    ActivitySnapshot snapshot;
    const JSONValue status = d_.studio->status();
    auto present = [&status](std::string_view key) {
        const JSONValue* value = status.get(key);
        return value && !value->isNull();
    };
    snapshot.takeRecording = present("take");
    snapshot.sessionOpen = present("session");
    snapshot.exportsRunning = d_.media->activeExports();
    const ToolCallCounter::Reading reading = counter_->read();
    snapshot.toolCallsInFlight = reading.inFlight;
    if (reading.last)
        snapshot.secondsSinceLastToolCall =
            std::chrono::duration<double>(d_.scheduler.now() - *reading.last).count();
    snapshot.appIsActive = d_.appIsActive && d_.appIsActive();
    const auto idle = d_.userIdleSeconds ? d_.userIdleSeconds() : std::nullopt;
    // An unknown idle time counts as infinite, so it exceeds any finite threshold.
    snapshot.userIdleSeconds = idle.value_or(std::numeric_limits<double>::infinity());
    snapshot.waitingFor = 0;
    return snapshot;
}

}  // namespace clipmoor
