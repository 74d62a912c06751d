/*
 * Carries MCP tool calls over a Unix socket to the running app and returns its answers or throws a
 * ToolError. A call reuses the kept client or builds one: connect to the socket, wait out a fresh
 * update marker, else launch the app, then exchange peer records. The version plan from that
 * exchange decides whether the connection is kept, kept with a relaunch request, or refused. The
 * client and the app's peer record are set together after the plan accepts and cleared together by
 * drop, so the update status report can compare builds without asking again.
 */
#include "MCPServer/AppConnection.h"

#include <cmath>
#include <thread>
#include <utility>

#include "DemoCore/json/JSONCoding.h"
#include "DemoCore/text/Excerpt.h"
#include "DemoCore/tools/ToolNames.h"
#include "IPC/UnixSocket.h"

namespace clipmoor {
namespace {

// The MCP command inside the running app's bundle, where the app told us where that is.
std::string mcpCommand(const std::optional<std::string>& bundle) {
    // An empty path counts as absent, since joining it would give a bare relative path that looks
    // like a real command. With /Applications/Clipmoor.app the result is
    // /Applications/Clipmoor.app/Contents/MacOS/clipmoor-mcp.
    if (bundle && !bundle->empty())
        return (std::filesystem::path(*bundle) / "Contents/MacOS/clipmoor-mcp").string();
    return "Contents/MacOS/clipmoor-mcp inside the running Clipmoor.app folder";
}

// The app's program in its bundle, for a person to start it by hand.
std::string appProgram(const std::optional<std::filesystem::path>& bundle) {
    if (bundle)
        return (*bundle / "Contents/MacOS/Clipmoor").string();
    return "Contents/MacOS/Clipmoor in its Clipmoor.app folder";
}

constexpr std::string_view updatingHint =
    "Clipmoor is installing an update and relaunching. Wait about 15 s, then retry the call; a prepared "
    "session must be prepared again.";

ToolError updatingError() {
    return ToolError(std::string(codes::updating), std::string(updatingHint));
}

}  // namespace

// Stores its inputs and opens nothing; the first forwarded call makes the connection.
AppConnection::AppConnection(std::filesystem::path socketPath, std::string cwd, HelperIdentity identity,
                             std::filesystem::path markerURL, Settings settings, EnvironmentMap environment,
                             AppLauncher& launcher, const Clock& clock, pid_t pid)
    : socketPath_(std::move(socketPath)),
      cwd_(std::move(cwd)),
      identity_(std::move(identity)),
      markerURL_(std::move(markerURL)),
      settings_(settings),
      environment_(std::move(environment)),
      launcher_(launcher),
      clock_(clock),
      pid_(pid) {}

JSONValue AppConnection::call(const std::string& tool, const JSONValue& arguments) {
    // Update status is the one tool whose answer is extended here, with facts about this helper
    // process that it adds itself.
    if (tools::named(tool) == ToolId::updateStatus)
        return updateStatus(arguments);
    return forward(tool, arguments);
}

// The token is read at each forwarded call, so a change takes effect on the next one without a
// reconnect. The hello and relaunch requests do not carry it.
void AppConnection::setClient(const std::optional<std::string>& client) {
    clientToken_ = client;
}

// Sends one tool call, with at most one retry. Transport failures drop the connection and become a
// ToolError; an error the app itself returned is thrown as it came and leaves the connection in
// place.
JSONValue AppConnection::forward(const std::string& tool, const JSONValue& arguments) {
    for (int attempt = 1;; ++attempt) {
        IPCResponse response;
        try {
            IPCClient& connection = connect();
            response = connection.call(tool, arguments, cwd_, clientToken_);
        } catch (const UnixSocket::SocketError& error) {
            // The app closed the kept socket since the last call (it quit or relaunched).
            if (error.operation() == "write" && attempt == 1) {
                // Only a failed write is repeated. Once the request has gone out, as when reading
                // the answer fails, the app may already have run the tool, and a second send could
                // run it twice. Dropping first makes the next pass go through the whole of
                // connect, launch included.
                drop();
                continue;
            }
            drop();
            // A fresh marker explains the broken connection, so the caller gets the updating code
            // and its retry hint instead of a bare socket error.
            if (markerIsFresh())
                throw updatingError();
            throw ToolError::from(error);
        } catch (const std::exception& error) {
            drop();
            if (markerIsFresh())
                throw updatingError();
            throw ToolError::from(error);
        }
        if (response.error)
            throw *response.error;
        // A response with neither error nor result yields a default JSONValue, not a failure.
        return response.result ? *response.result : JSONValue();
    }
}

JSONValue AppConnection::updateStatus(const JSONValue& arguments) {
    JSONValue result;
    try {
        result = forward(std::string(tools::name(ToolId::updateStatus)), arguments);
    } catch (const ToolError& error) {
        // Only an unknown tool is answered locally; other errors, such as an unreachable app, go
        // on to the caller. The app answered in this case, so forward has kept the connection and
        // app_ can still supply the version.
        if (error.code != codes::unknownTool)
            throw;
        result = JSONValue::object(
            {{"state", "unknown"},
             {"app", JSONValue::object({{"version", app_ ? app_->version : std::string("unknown")}})},
             {"next_step",
              "This Clipmoor.app predates update_status. It still updates itself; ask the user to choose "
              "Clipmoor > Check for Updates once."}});
    }
    JSONValue helper = JSONValue::object({{"version", identity_.version()},
                                          {"build", identity_.build()},
                                          {"path", identity_.executable.string()}});
    // With no app record the build counts as 0, so a helper build of 0 or more is not reported
    // stale, and app_ is not dereferenced in the branch below.
    std::int64_t appBuild = app_ ? app_->build : 0;
    // For example, helper build 41 against app build 45 is stale, and the hint names the command
    // inside the app's own bundle.
    if (identity_.started && identity_.started->build < appBuild) {
        helper =
            helper.setting("stale", JSONValue(true))
                .setting("hint",
                         JSONValue("This MCP server runs from an older copy of Clipmoor than the app (" +
                                   (app_ ? app_->version : std::string("?")) + "). Point the MCP config at " +
                                   mcpCommand(app_->bundlePath) + " and restart the server."));
    } else if (identity_.bundle && identity_.started) {
        // Reads the bundle on disk again, as it may have been replaced while this process runs.
        // Started as build 41 with build 42 now on disk, the helper reports switching_to.
        auto now = BundleVersion::read(*identity_.bundle);
        if (now && now->build != identity_.started->build)
            helper = helper.setting("switching_to", JSONValue(now->description()));
    }
    return result.setting("helper", helper);
}

std::optional<std::filesystem::path> AppConnection::appBundle(const EnvironmentMap& environment,
                                                              const std::filesystem::path& executable) {
    // The environment variable takes precedence over the bundle that encloses the executable.
    if (auto app = environment.find("CLIPMOOR_APP"); app != environment.end())
        return std::filesystem::path(app->second);
    return HelperIdentity::enclosingApp(executable);
}

// Decides from its arguments alone and does no I/O; handshake carries the decision out. The error
// is filled in only for the fail kind.
AppConnection::Plan AppConnection::plan(const PeerInfo& helper, const PeerInfo& app,
                                        const std::optional<std::filesystem::path>& bundle) {
    VersionSkew skew(helper, app);
    switch (skew.kind()) {
        case VersionSkew::Kind::same:
        case VersionSkew::Kind::appNewer:
            return {Plan::Kind::proceed, std::nullopt};
        case VersionSkew::Kind::helperNewer:
            // A newer helper can still talk to this app. It asks for a relaunch only when it has a
            // bundle to name, and otherwise simply goes on.
            return {bundle ? Plan::Kind::askAppToRelaunch : Plan::Kind::proceed, std::nullopt};
        case VersionSkew::Kind::incompatible:
            break;
    }
    // Only incompatible versions get here. The older side decides the remedy: an old app calls for
    // a retry, an old helper for a restart of this server.
    if (skew.staleSide() == VersionSkew::StaleSide::app) {
        return {
            Plan::Kind::fail,
            ToolError(std::string(codes::updating),
                      "The running Clipmoor.app (" + app.version + ") is older than this MCP server (" +
                          helper.version +
                          "); it reopens as the new version as soon as it is idle. Retry in about 15 s.")};
    }
    return {Plan::Kind::fail,
            ToolError(std::string(codes::restartRequired),
                      "This Clipmoor MCP server (" + helper.version +
                          ") is older than the running Clipmoor.app (" + app.version +
                          ") and cannot talk to it. Restart the Clipmoor MCP server (Claude Code: /mcp, then "
                          "reconnect clipmoor) and make sure its command is " +
                          mcpCommand(app.bundlePath) + ".")};
}

IPCClient& AppConnection::connect() {
    if (client_ && !client_->isClosed())
        return *client_;
    // Clears the old app record along with the closed client, so neither outlives the other if the
    // steps below throw.
    drop();

    std::unique_ptr<IPCClient> connection;
    try {
        connection = std::make_unique<IPCClient>(socketPath_.string());
    } catch (const UnixSocket::SocketError&) {
        // Nobody listens: the app may be updating, or not running at all.
    }
    if (connection)
        return handshake(std::move(connection));

    // An app in the middle of an update should come back by itself, so this waits for it before
    // launching one. If updateWait runs out, control falls through to the launch.
    if (markerIsFresh()) {
        if (auto waited = tryConnect(settings_.updateWait))
            return handshake(std::move(waited));
    }
    launchApp();
    auto launched = tryConnect(settings_.launchTimeout, true);
    if (!launched) {
        // The fraction is cut off for the message: 20.7 s reads as "20 s".
        auto seconds = static_cast<long long>(std::trunc(settings_.launchTimeout.count()));
        throw ToolError(std::string(codes::appUnreachable),
                        "Clipmoor.app did not start listening within " + std::to_string(seconds) +
                            " s. Start Clipmoor once (" +
                            appProgram(appBundle(environment_, identity_.executable)) + ") and retry.");
    }
    return handshake(std::move(launched));
}

// Polls the socket until the deadline and returns null when time runs out. The deadline is checked
// before each attempt, so a timeout of zero makes none, and the last sleep may end after the
// deadline. Only the wait that follows a launch watches for the launched app's exit.
std::unique_ptr<IPCClient> AppConnection::tryConnect(std::chrono::duration<double> timeout,
                                                     bool watchLaunch) {
    auto deadline = clock_.now() + std::chrono::duration_cast<std::chrono::system_clock::duration>(timeout);
    while (clock_.now() < deadline) {
        try {
            return std::make_unique<IPCClient>(socketPath_.string());
        } catch (const UnixSocket::SocketError&) {
            // An app that died before it listened never will: said at once, not after the whole wait.
            if (watchLaunch) {
                if (std::optional<AppLauncher::Exit> ended = launcher_.launchedAppExit())
                    throw launchedAppEnded(*ended);
            }
            clock_.sleep(settings_.pollInterval);
        }
    }
    return nullptr;
}

ToolError AppConnection::launchedAppEnded(const AppLauncher::Exit& ended) const {
    std::string lines;
    // Each line brings its own leading line break and indent, so an empty string below means that
    // no lines were captured.
    for (const std::string& line : ended.lastErrorLines)
        lines += "\n  " + line;
    return ToolError(
        std::string(codes::appUnreachable),
        "Clipmoor.app exited with status " + std::to_string(ended.status) + " before it started listening." +
            (lines.empty() ? std::string(" It wrote nothing to standard error.")
                           : " The last lines it wrote to standard error:" + lines) +
            "\nStart it once by hand (" + appProgram(appBundle(environment_, identity_.executable)) +
            ") to see the whole output.");
}

void AppConnection::launchApp() {
    std::optional<std::filesystem::path> bundle = appBundle(environment_, identity_.executable);
    if (!bundle) {
        throw ToolError(std::string(codes::appUnreachable),
                        "Clipmoor.app is not running and this helper is not inside the app bundle; start "
                        "Clipmoor or set CLIPMOOR_APP.");
    }
    try {
        launcher_.launch(*bundle);
    } catch (const LaunchError& error) {
        // The agent cannot mend this; the user can, by opening or reinstalling the app.
        throw ToolError(std::string(codes::appUnreachable),
                        "Clipmoor.app could not be started: " + excerpt(error.what(), 1000) +
                            ". Start Clipmoor once (" + appProgram(bundle) +
                            "); if it does not start, reinstall Clipmoor.");
    }
}

// Takes ownership of the new connection and keeps it only if the plan allows. On a throw the
// connection is destroyed and client_ stays empty, so the next call starts over.
IPCClient& AppConnection::handshake(std::unique_ptr<IPCClient> connection) {
    PeerInfo helper = identity_.peerInfo(pid_);
    IPCResponse response = connection->call(std::string(IPCProtocol::helloTool), json::encode(helper), cwd_);
    PeerInfo app = PeerInfo::unknown();
    // An error reply also leaves the record at unknown, and the plan then judges that like any
    // other version.
    if (!response.error && response.result) {
        try {
            app = json::decode<PeerInfo>(*response.result);
        } catch (const JSONDecodingError&) {
            // An answer that is not a peer record counts as an app from before the exchange.
        }
    }
    Plan next = plan(helper, app, identity_.bundle);
    if (next.kind == Plan::Kind::fail) {
        VersionSkew skew(helper, app);
        // The request has to go out before the throw, while this connection still exists; the
        // error tells the user that the app will reopen.
        if (skew.staleSide() == VersionSkew::StaleSide::app)
            askAppToRelaunch(*connection, app);
        throw *next.error;
    }
    if (next.kind == Plan::Kind::askAppToRelaunch)
        askAppToRelaunch(*connection, app);
    client_ = std::move(connection);
    app_ = app;
    return *client_;
}

void AppConnection::askAppToRelaunch(IPCClient& connection, const PeerInfo& app) {
    if (!identity_.bundle || askedToRelaunch_.contains(app.pid))
        return;
    // Recorded before the call, so each app process is asked at most once, even if the request
    // fails. A relaunched app with a new pid can be asked again.
    askedToRelaunch_.insert(app.pid);
    try {
        connection.call(std::string(IPCProtocol::relaunchWhenIdleTool),
                        JSONValue::object({{"bundle_path", identity_.bundle->string()}}), cwd_);
    } catch (const std::exception&) {
        // The answer does not matter; a broken connection shows at the next call.
    }
}

// The marker is read anew on each check, and no marker counts as not fresh.
bool AppConnection::markerIsFresh() {
    auto marker = UpdateMarker::read(markerURL_);
    return marker && marker->isFresh(clock_.now());
}

void AppConnection::drop() {
    client_.reset();
    app_.reset();
}

}  // namespace clipmoor
