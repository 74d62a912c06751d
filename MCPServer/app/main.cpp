// clipmoor-mcp: the MCP server an agent's client starts. With --print-errors or --print-tools it
// prints a catalogue as JSON and exits; otherwise it serves JSON-RPC lines on stdin/stdout until
// stdin closes, forwarding tool calls to the app.
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "BuildSettings/BuildSettings.h"
#include "DemoCore/errors/ErrorCatalog.h"
#include "IPC/IPCPaths.h"
#include "IPC/IPCProtocol.h"
#include "Identity/AppIdentity.h"
#include "Identity/ApplicationsFolder.h"
#include "Identity/BundleLayout.h"
#include "MCPServer/AppConnection.h"
#include "MCPServer/AppLauncher.h"
#include "MCPServer/HelperIdentity.h"
#include "MCPServer/HelperRuntime.h"
#include "MCPServer/LineReader.h"
#include "MCPServer/MCPSession.h"
#include "MCPServer/ResumeState.h"
#include "MCPServer/ToolCatalog.h"
#include "Telemetry/CrashHandler.h"
#include "Telemetry/CrashReports.h"

namespace {

using namespace clipmoor;
using Seconds = std::chrono::duration<double>;

bool hasArgument(const std::vector<std::string>& arguments, std::string_view flag) {
    for (const auto& argument : arguments) {
        if (argument == flag)
            return true;
    }
    return false;
}

void printLine(const std::string& text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

void logLine(const std::string& text) {
    std::fprintf(stderr, "%s\n", text.c_str());
}

// Shorter waits for tests of the built program: CLIPMOOR_MCP_TEST_TIMEOUTS holds a JSON object
// with any of "launch_s", "update_wait_s", "poll_s" and "bundle_wait_s" (positive seconds).
struct Timeouts {
    AppConnection::Settings connection;
    Seconds waitForBundle = std::chrono::seconds(20);
    Seconds bundlePoll = std::chrono::milliseconds(500);
};

Timeouts timeouts(const EnvironmentMap& environment) {
    Timeouts result;
    auto variable = environment.find("CLIPMOOR_MCP_TEST_TIMEOUTS");
    if (variable == environment.end())
        return result;
    JSONValue given;
    try {
        given = JSONValue::parse(variable->second);
    } catch (const JSONDecodingError&) {
        return result;
    }
    auto apply = [&given](std::string_view key, Seconds& target) {
        const JSONValue* value = given.get(key);
        if (value && value->numberValue() && *value->numberValue() > 0)
            target = Seconds(*value->numberValue());
    };
    apply("launch_s", result.connection.launchTimeout);
    apply("update_wait_s", result.connection.updateWait);
    apply("poll_s", result.connection.pollInterval);
    apply("bundle_wait_s", result.waitForBundle);
    apply("poll_s", result.bundlePoll);
    return result;
}

std::string currentDirectory() {
    std::error_code error;
    std::filesystem::path cwd = std::filesystem::current_path(error);
    return error ? std::string("/") : cwd.string();
}

// A crash of this server is reported like the app's: its report waits beside the app's for the
// app's next launch. A bundle without the helper (a test's copy) reports nothing.
void installCrashHandler(const HelperIdentity& identity, const EnvironmentMap& environment) {
    std::error_code error;
    const std::filesystem::path image = std::filesystem::read_symlink("/proc/self/exe", error);
    if (!build::crashReports || error)
        return;
    const std::filesystem::path bundle = MainBundle::ofImage(image).folder;
    CrashHandler::install({.helper = BundleLayout::helper(bundle, "clipmoor-crash-report"),
                           .reportsFolder = CrashReports::folder(AppIdentity::current().supportDirectory(
                               homeDirectory(environment), environment)),
                           .program = "clipmoor-mcp",
                           .version = identity.version()});
}

int serve(const std::vector<std::string>& arguments) {
    const HelperIdentity identity = HelperIdentity::current(arguments);
    std::optional<ResumeState> resume = ResumeState::fromEnvironment();
    const EnvironmentMap environment = processEnvironment();
    installCrashHandler(identity, environment);
    const Timeouts waits = timeouts(environment);

    const std::filesystem::path socketPath = IPCPaths::socketURL();
    // Beside the socket, in the user's own folder: what the app it starts last wrote to standard error.
    DetachedAppLauncher launcher(socketPath.parent_path() / "app-stderr.log");
    SystemClock clock;
    AppConnection connection(socketPath, currentDirectory(), identity, UpdateMarker::url(socketPath),
                             waits.connection, environment, launcher, clock, ::getpid());

    MCPSession session(
        connection, HelperRuntime::makeEnvironmentChecks(environment),
        MCPSession::Options{
            .serverVersion = identity.version(),
            .initialized = resume && resume->initialized,
            .client = resume ? resume->client : std::nullopt,
            .arguments = arguments,
            .applicationsFolder = applicationsFolder(
                environment, homeDirectory(environment),
                [](const std::filesystem::path& folder) { return ::access(folder.c_str(), W_OK) == 0; }),
        });
    LineReader reader(0, resume ? resume->leftover : std::string());
    HelperRuntime::Handover handover{
        .identity = identity,
        .resume = resume,
        .waitForBundle = waits.waitForBundle,
        .pollInterval = waits.bundlePoll,
        .sleep = [&clock](Seconds duration) { clock.sleep(duration); },
        .exec = [&identity,
                 &arguments](const ResumeState& state) { Reexec::exec(identity, state, arguments); },
        .log = logLine,
    };
    HelperRuntime runtime(session, reader, printLine, std::move(handover));
    runtime.run();
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // A client that goes away must not kill the server in the middle of a write.
    std::signal(SIGPIPE, SIG_IGN);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    std::setvbuf(stderr, nullptr, _IONBF, 0);
    try {
        std::vector<std::string> arguments(argv, argv + argc);
        if (hasArgument(arguments, "--print-errors")) {
            printLine(clipmoor::ErrorCatalog::builtIn().json().jsonString(true));
            return 0;
        }
        if (hasArgument(arguments, "--print-tools")) {
            printLine(clipmoor::ToolCatalog::json().jsonString(true));
            return 0;
        }
        return serve(arguments);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "clipmoor-mcp: %s\n", error.what());
    } catch (...) {
        std::fprintf(stderr, "clipmoor-mcp: unexpected failure\n");
    }
    return 1;
}
