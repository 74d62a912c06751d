#pragma once
// The server's link to the desktop app: forwards every tool call the session does not answer
// itself over the IPC socket and returns the app's result or throws its ToolError. Around that it
// keeps one connection across calls, launches the app in the background when nothing listens,
// exchanges version records on every new connection (asking an older app to relaunch into this
// bundle when idle, refusing incompatible protocols), turns failures during an update into
// "updating", and answers update_status with what it knows of its own copy.
//
// Used from the server's one request thread only; every operation blocks it.

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "DemoCore/errors/ToolError.h"
#include "DemoCore/time/Clock.h"
#include "IPC/IPCClient.h"
#include "IPC/IPCProtocol.h"
#include "Identity/AppIdentity.h"
#include "MCPServer/AppLauncher.h"
#include "MCPServer/HelperIdentity.h"
#include "MCPServer/ToolCaller.h"

namespace clipmoor {

class AppConnection final : public ToolCaller {
  public:
    struct Settings {
        // How long a launched app has to start listening.
        std::chrono::duration<double> launchTimeout = std::chrono::seconds(60);
        // How long to wait for the socket while a fresh update marker says the app is updating.
        std::chrono::duration<double> updateWait = std::chrono::seconds(120);
        std::chrono::duration<double> pollInterval = std::chrono::milliseconds(250);
    };

    struct Plan {
        enum class Kind { fail, proceed, askAppToRelaunch };
        Kind kind = Kind::proceed;
        std::optional<ToolError> error;  // for `fail`

        friend bool operator==(const Plan&, const Plan&) = default;
    };

    // `environment` supplies CLIPMOOR_APP; the launcher and the clock must outlive the connection.
    AppConnection(std::filesystem::path socketPath, std::string cwd, HelperIdentity identity,
                  std::filesystem::path markerURL, Settings settings, EnvironmentMap environment,
                  AppLauncher& launcher, const Clock& clock, pid_t pid);

    JSONValue call(const std::string& tool, const JSONValue& arguments) override;
    void setClient(const std::optional<std::string>& client) override;

    // One forwarded call; a write that fails on a kept connection is sent once more on a new one.
    JSONValue forward(const std::string& tool, const JSONValue& arguments);
    // The app's update_status (or a stand-in for an app that predates it) with a "helper" object.
    JSONValue updateStatus(const JSONValue& arguments);

    // CLIPMOOR_APP when set (taken as it is), else the app bundle around the executable.
    static std::optional<std::filesystem::path> appBundle(const EnvironmentMap& environment,
                                                          const std::filesystem::path& executable);
    static Plan plan(const PeerInfo& helper, const PeerInfo& app,
                     const std::optional<std::filesystem::path>& bundle);

    // What the app said about itself on the kept connection.
    const std::optional<PeerInfo>& app() const { return app_; }

  private:
    IPCClient& connect();
    // With `watchLaunch`, a launched app that ends before it listens throws launchedAppEnded.
    std::unique_ptr<IPCClient> tryConnect(std::chrono::duration<double> timeout, bool watchLaunch = false);
    ToolError launchedAppEnded(const AppLauncher::Exit& ended) const;
    void launchApp();
    IPCClient& handshake(std::unique_ptr<IPCClient> connection);
    void askAppToRelaunch(IPCClient& connection, const PeerInfo& app);
    bool markerIsFresh();
    void drop();

    std::filesystem::path socketPath_;
    std::string cwd_;
    HelperIdentity identity_;
    std::filesystem::path markerURL_;
    Settings settings_;
    EnvironmentMap environment_;
    AppLauncher& launcher_;
    // Wall time for the update marker's age, and the waits for the socket.
    const Clock& clock_;
    pid_t pid_;

    std::unique_ptr<IPCClient> client_;
    std::optional<PeerInfo> app_;
    std::optional<std::string> clientToken_;
    std::set<std::int32_t> askedToRelaunch_;
};

}  // namespace clipmoor
