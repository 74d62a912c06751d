#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "DemoCore/json/JSONCoding.h"
#include "DemoCoreTesting/ManualClock.h"
#include "IPC/IPCServer.h"
#include "Identity/BundleLayout.h"
#include "MCPServer/AppConnection.h"
#include "MCPTestSupport.h"

namespace clipmoor {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::ManualClock;
using testing::TemporaryFolder;
using testing::writeInfoPlist;

class FakeLauncher final : public AppLauncher {
  public:
    std::vector<fs::path> launched;
    std::function<void()> onLaunch;
    // How the launched app ended, once launched; none: it runs.
    std::optional<Exit> ended;
    void launch(const fs::path& bundle) override {
        launched.push_back(bundle);
        if (onLaunch)
            onLaunch();
    }
    std::optional<Exit> launchedAppExit() override { return launched.empty() ? std::nullopt : ended; }
};

// An app on the project's IPC server: answers "_hello" with `peer` (or unknown_tool), records
// every request and echoes tool calls.
class FakeApp {
  public:
    std::optional<PeerInfo> peer;
    std::function<IPCResponse(const IPCRequest&)> answer;

    FakeApp(std::string path, std::int64_t build, std::int32_t pid) : path_(std::move(path)) {
        peer = PeerInfo{"2.1.0", build, 2, 1, std::nullopt, pid, std::nullopt, std::nullopt};
    }
    ~FakeApp() { stop(); }

    void start() {
        server_ = std::make_unique<IPCServer>(path_, [this](IPCRequest request) { return handle(request); });
        server_->start();
    }
    void stop() { server_.reset(); }

    std::vector<std::string> tools() {
        std::lock_guard lock(mutex_);
        return tools_;
    }
    std::vector<IPCRequest> requests() {
        std::lock_guard lock(mutex_);
        return requests_;
    }

  private:
    IPCResponse handle(const IPCRequest& request) {
        {
            std::lock_guard lock(mutex_);
            tools_.push_back(request.tool);
            requests_.push_back(request);
        }
        if (request.tool == "_hello") {
            if (!peer)
                return IPCResponse(request.id, ToolError("unknown_tool", "Unknown tool _hello"));
            return IPCResponse(request.id, json::encode(*peer));
        }
        if (answer)
            return answer(request);
        return IPCResponse(request.id, JSONValue::object({{"tool", request.tool}}));
    }

    std::string path_;
    std::unique_ptr<IPCServer> server_;
    std::mutex mutex_;
    std::vector<std::string> tools_;
    std::vector<IPCRequest> requests_;
};

class AppConnectionTest : public ::testing::Test {
  protected:
    TemporaryFolder folder;
    fs::path bundle = folder.path() / "Clipmoor.app";
    std::string socket = (folder.path() / "support" / "ipc.sock").string();
    fs::path marker = folder.path() / "support" / "updating.json";
    // Wall time from now on, moved only when the connection sleeps.
    ManualClock clock{std::chrono::system_clock::now()};
    FakeLauncher launcher;
    FakeApp app{socket, 212, 700};
    EnvironmentMap environment;

    void SetUp() override {
        writeInfoPlist(bundle, "2.1.0", "212");
        clock.passWaits();
    }

    std::unique_ptr<AppConnection> connection(std::optional<fs::path> executable = std::nullopt,
                                              AppConnection::Settings settings = {}) {
        HelperIdentity identity =
            HelperIdentity::at(executable.value_or(bundle / "Contents" / "MacOS" / "clipmoor-mcp"));
        return std::make_unique<AppConnection>(socket, "/work", identity, marker, settings, environment,
                                               launcher, clock, 99);
    }
    void writeMarker(std::chrono::seconds age) { UpdateMarker{1, 211, 212, clock.now() - age}.write(marker); }
    static ToolError failure(AppConnection& connection, const std::string& tool = "observe") {
        try {
            connection.call(tool, JSONValue::object({}));
        } catch (const ToolError& error) {
            return error;
        }
        ADD_FAILURE() << "the call did not fail";
        return {};
    }
};

// Faults: a version exchange per call, a launch while the app listens, the client label or the
// working folder not sent.
TEST_F(AppConnectionTest, KeepsOneConnectionAcrossCalls) {
    app.start();
    auto link = connection();
    link->setClient("claude-code/1.0.3");
    EXPECT_EQ(link->call("observe", JSONValue::object({})), JSONValue::object({{"tool", "observe"}}));
    link->call("tap", JSONValue::object({{"id", "add"}}));
    EXPECT_EQ(app.tools(), (std::vector<std::string>{"_hello", "observe", "tap"}));
    IPCRequest tap = app.requests().back();
    EXPECT_EQ(tap.client, "claude-code/1.0.3");
    EXPECT_EQ(tap.cwd, "/work");
    EXPECT_EQ(tap.arguments, JSONValue::object({{"id", "add"}}));
    EXPECT_TRUE(launcher.launched.empty());
}

// Faults: a dead connection reused, or a relaunched app's first call lost to a failed write.
TEST_F(AppConnectionTest, ReconnectsAndLaunchesAfterTheAppQuit) {
    app.start();
    auto link = connection();
    link->call("observe", JSONValue::object({}));
    app.stop();
    launcher.onLaunch = [this] { app.start(); };
    EXPECT_EQ(link->call("observe", JSONValue::object({})), JSONValue::object({{"tool", "observe"}}));
    EXPECT_EQ(launcher.launched, std::vector<fs::path>{bundle});
    EXPECT_EQ(app.tools(), (std::vector<std::string>{"_hello", "observe", "_hello", "observe"}));
}

// Faults: the app's own error altered or wrapped, or its connection dropped over it.
TEST_F(AppConnectionTest, PassesTheAppsToolErrorThrough) {
    app.answer = [](const IPCRequest& request) {
        return IPCResponse(request.id, ToolError("element_not_found", "No element add"));
    };
    app.start();
    auto link = connection();
    ToolError error = failure(*link, "tap");
    EXPECT_EQ(error, ToolError("element_not_found", "No element add"));
    failure(*link, "tap");
    EXPECT_EQ(app.tools(), (std::vector<std::string>{"_hello", "tap", "tap"}));
}

// Faults: the launch wait measured in real time or with the wrong bound; the wrong message.
TEST_F(AppConnectionTest, LaunchedAppThatNeverListens) {
    auto link = connection();
    ToolError error = failure(*link);
    EXPECT_EQ(error.code, "app_unreachable");
    EXPECT_TRUE(
        error.hint.starts_with("Clipmoor.app did not start listening within 60 s. Start Clipmoor once ("))
        << error.hint;
    EXPECT_TRUE(error.hint.ends_with("Contents/MacOS/Clipmoor) and retry.")) << error.hint;
    EXPECT_EQ(launcher.launched.size(), 1U);
    EXPECT_EQ(clock.sleeps(), 240);  // every 0.25 s for 60 s
}

// Faults: launching over a fresh marker, trusting a marker from the future or a stale one, or
// reporting a failure during an update as anything but "updating".
TEST_F(AppConnectionTest, UpdateMarkerDecidesBetweenWaitingAndLaunching) {
    struct Case {
        std::chrono::seconds age;
        bool fresh;
        std::string code;  // freshness is judged again when the launch has failed, 60 s later
    };
    for (const Case& c : {Case{30s, true, "app_unreachable"}, Case{-3s, true, "app_unreachable"},
                          Case{-10s, false, "updating"}, Case{121s, false, "app_unreachable"}}) {
        SCOPED_TRACE(c.age.count());
        launcher.launched.clear();
        const int sleptBefore = clock.sleeps();
        writeMarker(c.age);
        auto link = connection();
        ToolError error = failure(*link);
        EXPECT_EQ(launcher.launched.size(), 1U);
        // A fresh marker: 120 s of waiting first (480 polls), then the launch.
        EXPECT_EQ(clock.sleeps() - sleptBefore, c.fresh ? 480 + 240 : 240);
        EXPECT_EQ(error.code, c.code);
    }

    // The app comes back while the server waits on a fresh marker: no launch at all.
    launcher.launched.clear();
    const int sleptBefore = clock.sleeps();
    writeMarker(10s);
    clock.onSleep = [this, sleptBefore](std::chrono::duration<double>) {
        if (clock.sleeps() - sleptBefore == 8)
            app.start();
    };
    auto link = connection();
    EXPECT_EQ(link->call("observe", JSONValue::object({})), JSONValue::object({{"tool", "observe"}}));
    EXPECT_TRUE(launcher.launched.empty());
}

// Fault: an app that quits mid-call during an update reported as unreachable.
TEST_F(AppConnectionTest, FailureWhileUpdatingIsUpdating) {
    app.start();
    auto link = connection(std::nullopt, AppConnection::Settings{1s, 1s, 250ms});
    link->call("observe", JSONValue::object({}));
    app.stop();
    writeMarker(5s);
    ToolError error = failure(*link);
    EXPECT_EQ(launcher.launched.size(), 1U);
    EXPECT_EQ(error.code, "updating");
    EXPECT_EQ(error.hint,
              "Clipmoor is installing an update and relaunching. Wait about 15 s, then retry the call; a "
              "prepared session must be prepared again.");
}

// Faults: no bundle and no CLIPMOOR_APP launching something anyway; CLIPMOOR_APP not honoured.
TEST_F(AppConnectionTest, WhatIsLaunched) {
    auto loose = connection(fs::path("/opt/tools/clipmoor-mcp"));
    ToolError error = failure(*loose);
    EXPECT_EQ(
        error.hint,
        "Clipmoor.app is not running and this helper is not inside the app bundle; start Clipmoor or set "
        "CLIPMOOR_APP.");
    EXPECT_TRUE(launcher.launched.empty());

    environment["CLIPMOOR_APP"] = "/elsewhere/Other.app";
    failure(*connection());
    EXPECT_EQ(launcher.launched, std::vector<fs::path>{"/elsewhere/Other.app"});
}

// Faults: an app whose executable cannot be started reported as "internal" (an error of the server,
// to report) instead of an unreachable app the user can open or reinstall.
TEST_F(AppConnectionTest, AnAppThatCannotBeStartedIsUnreachable) {
    DetachedAppLauncher realLauncher(bundle.parent_path() / "app-stderr.log");
    const fs::path executable = BundleLayout::appExecutable(bundle);
    for (const bool present : {false, true}) {
        SCOPED_TRACE(present ? "not executable" : "missing");
        if (present) {
            fs::create_directories(executable.parent_path());
            std::ofstream(executable) << "not a program";
            fs::permissions(executable, fs::perms::owner_read | fs::perms::owner_write);
        }
        AppConnection connection(socket, "/work", HelperIdentity::at(BundleLayout::mcpExecutable(bundle)),
                                 marker, {}, environment, realLauncher, clock, 99);
        ToolError error = failure(connection);
        EXPECT_EQ(error.code, "app_unreachable");
        EXPECT_NE(
            error.hint.find("Clipmoor.app could not be started: could not start " + executable.string()),
            std::string::npos)
            << error.hint;
        EXPECT_NE(error.hint.find("reinstall Clipmoor"), std::string::npos) << error.hint;
        EXPECT_EQ(clock.sleeps(), 0) << "no wait for an app that never started";
    }
}

// Faults: a launched app that died before it listened reported only after the whole wait, or without
// its exit status and last words.
TEST_F(AppConnectionTest, ALaunchedAppThatDiesIsReportedAtOnce) {
    launcher.ended = AppLauncher::Exit{134, {"qt.qpa.xcb: could not connect to display", "Aborted"}};
    ToolError error = failure(*connection());
    EXPECT_EQ(error.code, "app_unreachable");
    EXPECT_EQ(error.hint.substr(0, error.hint.find("\nStart it once by hand")),
              "Clipmoor.app exited with status 134 before it started listening. The last lines it wrote to "
              "standard error:\n  qt.qpa.xcb: could not connect to display\n  Aborted");
    EXPECT_EQ(clock.sleeps(), 0) << "no wait once the app has ended";
}

// Faults in the version rule: a newer app asked to relaunch, an older one not asked, an
// incompatible one used, the messages' versions swapped.
TEST_F(AppConnectionTest, PlanFollowsTheVersionSkew) {
    PeerInfo helper{"2.1.0", 212, 2, 1, std::nullopt, 1, std::nullopt, std::nullopt};
    auto app = [](std::string version, std::int64_t build, std::int64_t protocol, std::int64_t minimum) {
        return PeerInfo{std::move(version), build, protocol,     minimum,
                        std::nullopt,       2,     std::nullopt, std::nullopt};
    };
    using Kind = AppConnection::Plan::Kind;
    std::optional<fs::path> bundle = fs::path("/Applications/Clipmoor.app");
    EXPECT_EQ(AppConnection::plan(helper, app("2.1.0", 212, 2, 1), bundle).kind, Kind::proceed);
    EXPECT_EQ(AppConnection::plan(helper, app("2.2.0", 213, 2, 1), bundle).kind, Kind::proceed);
    EXPECT_EQ(AppConnection::plan(helper, app("2.0.0", 210, 2, 1), bundle).kind, Kind::askAppToRelaunch);
    EXPECT_EQ(AppConnection::plan(helper, app("2.0.0", 210, 2, 1), std::nullopt).kind, Kind::proceed);

    auto tooNewApp = AppConnection::plan(helper, app("3.0.0", 300, 4, 3), bundle);
    ASSERT_EQ(tooNewApp.kind, Kind::fail);
    EXPECT_EQ(tooNewApp.error->code, "restart_required");
    EXPECT_EQ(
        tooNewApp.error->hint,
        "This Clipmoor MCP server (2.1.0) is older than the running Clipmoor.app (3.0.0) and cannot talk to "
        "it. Restart the Clipmoor MCP server (Claude Code: /mcp, then reconnect clipmoor) and make sure its "
        "command is Contents/MacOS/clipmoor-mcp inside the running Clipmoor.app folder.");

    PeerInfo strictHelper = helper;
    strictHelper.minimumPeerProtocol = 2;
    auto tooOldApp = AppConnection::plan(strictHelper, PeerInfo::unknown(), bundle);
    ASSERT_EQ(tooOldApp.kind, Kind::fail);
    EXPECT_EQ(*tooOldApp.error,
              ToolError("updating",
                        "The running Clipmoor.app (unknown) is older than this MCP server (2.1.0); it "
                        "reopens as the new version as soon as it is idle. Retry in about 15 s."));
}

// Faults: an older app asked again on every reconnection, or not told which bundle to reopen;
// an app from before the exchange refused instead of used.
TEST_F(AppConnectionTest, AsksAnOlderAppOncePerProcess) {
    app.peer->build = 210;
    app.start();
    auto link = connection();
    link->call("observe", JSONValue::object({}));
    app.stop();
    app.start();  // the same process id answers again after a reconnection
    link->call("observe", JSONValue::object({}));
    EXPECT_EQ(app.tools(),
              (std::vector<std::string>{"_hello", "_relaunch_when_idle", "observe", "_hello", "observe"}));
    EXPECT_EQ(app.requests()[1].arguments, JSONValue::object({{"bundle_path", bundle.string()}}));

    app.peer.reset();  // answers "_hello" with unknown_tool: protocol 1, build 0, pid 0
    app.stop();
    app.start();
    link->call("observe", JSONValue::object({}));
    auto tools = app.tools();
    EXPECT_EQ(std::vector<std::string>(tools.end() - 3, tools.end()),
              (std::vector<std::string>{"_hello", "_relaunch_when_idle", "observe"}));
}

// Faults: an app too old for the server's protocol used, or not asked to relaunch.
TEST_F(AppConnectionTest, IncompatibleOlderAppIsAskedToRelaunchAndTheCallFails) {
    app.peer->ipcProtocol = 0;
    app.peer->minimumPeerProtocol = 0;
    app.start();
    auto link = connection();
    EXPECT_EQ(failure(*link).code, "updating");
    EXPECT_EQ(app.tools(), (std::vector<std::string>{"_hello", "_relaunch_when_idle"}));
}

// Faults: update_status failing on an app that predates it; the server's own copy misreported.
TEST_F(AppConnectionTest, UpdateStatusDescribesTheServer) {
    app.answer = [](const IPCRequest& request) {
        return IPCResponse(request.id, ToolError("unknown_tool", "Unknown tool update_status"));
    };
    app.start();
    auto link = connection();
    writeInfoPlist(bundle, "2.2.0", "213");
    JSONValue status = link->call("update_status", JSONValue::object({}));
    EXPECT_EQ(*status.get("state"), JSONValue("unknown"));
    EXPECT_EQ(*status.get("app"), JSONValue::object({{"version", "2.1.0"}}));
    EXPECT_EQ(*status.get("helper"),
              JSONValue::object({{"version", "2.1.0"},
                                 {"build", 212},
                                 {"path", (bundle / "Contents" / "MacOS" / "clipmoor-mcp").string()},
                                 {"switching_to", "2.2.0 (213)"}}));

    app.peer->build = 220;  // now the app is newer than the server's copy
    app.stop();
    app.start();
    JSONValue stale = link->call("update_status", JSONValue::object({}));
    EXPECT_EQ(*stale.get("helper")->get("stale"), JSONValue(true));
    EXPECT_EQ(stale.get("helper")->get("switching_to"), nullptr);
}

}  // namespace
}  // namespace clipmoor
