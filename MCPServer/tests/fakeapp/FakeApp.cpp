// A stand-in for the Clipmoor app in end-to-end tests of clipmoor-mcp, built on the project's own
// IPC server and listening where the real app would (the socket of its bundle's identity under
// the given HOME and XDG_DATA_HOME). Copied into a temporary bundle as Contents/MacOS/Clipmoor, it
// is launched by the server like the real app.
//
// Behaviour comes from the JSON file named by FAKE_APP_CONFIG, read again for every request:
//   "listen": false           exit at once with status 3, never listening, after a line on stderr
//   "listen": "never"         run for idle_exit_s without listening (an app that hangs at start)
//   "version", "build"        the peer record (default: the bundle's Info.plist)
//   "ipc_protocol", "minimum_peer_protocol"
//   "hello": "unknown_tool"   answer "_hello" like an app from before the exchange
//   "answers": {tool: {"result": …} | {"error": {"code", "hint"}} | {"exit": true}
//              | {"exit_with_marker": true} | {"image_bytes": n} (base64 of n bytes)}
//   other tools answer {"tool", "arguments", "client", "cwd"}
//   "idle_exit_s": seconds after the last request before it exits (default 30)
// Every request is appended as one JSON line to FAKE_APP_LOG, after a "started" line with its pid
// and its arguments.
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "IPC/IPCMessages.h"
#include "IPC/IPCPaths.h"
#include "IPC/IPCProtocol.h"
#include "IPC/IPCServer.h"
#include "Identity/AppIdentity.h"
#include "Identity/BundleVersion.h"

namespace {

using namespace clipmoor;

std::atomic<std::int64_t> lastRequestMs{0};

std::int64_t nowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

JSONValue config() {
    const char* path = std::getenv("FAKE_APP_CONFIG");
    if (!path)
        return JSONValue(JSONValue::Object{});
    std::ifstream in(path);
    std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    try {
        return JSONValue::parse(text);
    } catch (const JSONDecodingError&) {
        return JSONValue(JSONValue::Object{});
    }
}

void log(const JSONValue& entry) {
    const char* path = std::getenv("FAKE_APP_LOG");
    if (!path)
        return;
    std::string line = entry.jsonString() + "\n";
    int fd = ::open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    [[maybe_unused]] auto written = ::write(fd, line.data(), line.size());
    ::close(fd);
}

std::optional<BundleVersion> ownBundleVersion() {
    char image[4096];
    ssize_t length = ::readlink("/proc/self/exe", image, sizeof image - 1);
    if (length <= 0)
        return std::nullopt;
    auto bundle = AppIdentity::enclosingAppBundle(std::string(image, static_cast<std::size_t>(length)));
    return bundle ? BundleVersion::read(*bundle) : std::nullopt;
}

PeerInfo peer(const JSONValue& settings) {
    auto bundleVersion = ownBundleVersion();
    PeerInfo info;
    const JSONValue* version = settings.get("version");
    const JSONValue* build = settings.get("build");
    info.version = version && version->asString() ? *version->asString()
                   : bundleVersion                ? bundleVersion->version
                                                  : "1.0.0";
    info.build = build && build->intValue() ? *build->intValue() : bundleVersion ? bundleVersion->build : 1;
    const JSONValue* protocol = settings.get("ipc_protocol");
    const JSONValue* minimum = settings.get("minimum_peer_protocol");
    info.ipcProtocol = protocol && protocol->intValue() ? *protocol->intValue() : IPCProtocol::current;
    info.minimumPeerProtocol =
        minimum && minimum->intValue() ? *minimum->intValue() : IPCProtocol::minimumPeer;
    info.pid = static_cast<std::int32_t>(::getpid());
    return info;
}

IPCResponse handle(const IPCRequest& request, const std::filesystem::path& socketPath) {
    lastRequestMs = nowMs();
    JSONValue settings = config();
    log(JSONValue::object({{"event", "request"},
                           {"pid", static_cast<std::int64_t>(::getpid())},
                           {"tool", request.tool},
                           {"arguments", request.arguments},
                           {"client", JSONValue(request.client)},
                           {"cwd", JSONValue(request.cwd)}}));
    if (request.tool == IPCProtocol::helloTool) {
        const JSONValue* hello = settings.get("hello");
        if (hello && hello->asString() && *hello->asString() == "unknown_tool")
            return IPCResponse(request.id, ToolError("unknown_tool", "Unknown tool _hello"));
        return IPCResponse(request.id, json::encode(peer(settings)));
    }
    if (request.tool == IPCProtocol::relaunchWhenIdleTool)
        return IPCResponse(request.id, JSONValue(JSONValue::Object{}));

    const JSONValue* answers = settings.get("answers");
    const JSONValue* answer = answers ? answers->get(request.tool) : nullptr;
    if (answer) {
        if (const JSONValue* result = answer->get("result"))
            return IPCResponse(request.id, *result);
        if (const JSONValue* error = answer->get("error"))
            return IPCResponse(request.id, json::decode<ToolError>(*error));
        if (answer->get("exit_with_marker")) {
            UpdateMarker marker{static_cast<std::int32_t>(::getpid()), peer(settings).build, std::nullopt,
                                std::chrono::system_clock::now()};
            marker.write(UpdateMarker::url(socketPath));
        }
        if (answer->get("exit") || answer->get("exit_with_marker"))
            ::_exit(0);
        if (const JSONValue* bytes = answer->get("image_bytes")) {
            // The base64 text of an image of that many bytes.
            auto imageBytes = static_cast<std::size_t>(bytes->intValue().value_or(0));
            std::string data((imageBytes + 2) / 3 * 4, 'A');
            return IPCResponse(
                request.id,
                JSONValue::object(
                    {{"image", JSONValue::object({{"data", std::move(data)}, {"mime_type", "image/png"}})},
                     {"screen_id", "s1"}}));
        }
    }
    return IPCResponse(request.id, JSONValue::object({{"tool", request.tool},
                                                      {"arguments", request.arguments},
                                                      {"client", JSONValue(request.client)},
                                                      {"cwd", JSONValue(request.cwd)}}));
}

int run(const JSONValue::Array& arguments) {
    JSONValue settings = config();
    const std::filesystem::path socketPath = IPCPaths::socketURL();
    log(JSONValue::object({{"event", "started"},
                           {"pid", static_cast<std::int64_t>(::getpid())},
                           {"arguments", JSONValue(arguments)},
                           {"socket", socketPath.string()}}));
    const JSONValue* listen = settings.get("listen");
    if (listen && listen->boolValue() == false) {
        std::fprintf(stderr, "clipmoor-fake-app: told not to listen\n");
        return 3;
    }
    const JSONValue* idle = settings.get("idle_exit_s");
    const std::int64_t idleMs =
        static_cast<std::int64_t>(1000 * (idle && idle->numberValue() ? *idle->numberValue() : 30));
    if (listen && listen->stringValue() == "never") {
        std::this_thread::sleep_for(std::chrono::milliseconds(idleMs));
        return 0;
    }

    IPCServer server(socketPath.string(),
                     [socketPath](IPCRequest request) { return handle(request, socketPath); });
    server.start();
    lastRequestMs = nowMs();
    while (nowMs() - lastRequestMs < idleMs)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    server.stop();
    std::_Exit(0);  // connections may still be open; the test is over with this app
}

}  // namespace

int main(int argc, char** argv) {
    try {
        return run(JSONValue::Array(argv + 1, argv + argc));
    } catch (const std::exception& error) {
        std::fprintf(stderr, "clipmoor-fake-app: %s\n", error.what());
        return 1;
    }
}
