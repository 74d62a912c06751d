/*
 * Settles which copy of the app carries on when another one may already answer on the same socket
 * path. check runs probe, hands the answer to decide and acts on the decision: true tells the
 * caller to give way, false to go on starting. The client that probe opened is reused for the
 * relaunch request and closed before the wait. ProcRunningApps finds other copies through /proc
 * and sends them signals.
 */
#include "AppFeature/InstanceGuard.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>

#include "DemoCore/errors/ToolError.h"
#include "IPC/UnixSocket.h"
#include "Identity/AppIdentity.h"

namespace clipmoor {

ProcRunningApps::ProcRunningApps(std::string bundleID) : bundleID_(std::move(bundleID)) {}

bool ProcRunningApps::activate(std::int32_t pid) {
    // The pid comes from the other copy's own answer; signal it only when it really is a copy of
    // this app, since the signal's default action ends any other program.
    const auto copies = withBundleIdentifier(bundleID_);
    if (pid <= 0 || std::find(copies.begin(), copies.end(), pid) == copies.end())
        return false;
    // True says that the signal was sent, not that the other copy acted on it.
    return ::kill(pid, SIGUSR1) == 0;
}

// Matches by the executable's enclosing bundle, not by process name. The list can hold the
// caller's own pid, which check filters out before it terminates anything.
std::vector<std::int32_t> ProcRunningApps::withBundleIdentifier(const std::string& bundleID) {
    std::vector<std::int32_t> pids;
    std::error_code error;
    // With the error_code form, a /proc that cannot be opened gives an empty loop instead of an
    // exception.
    for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
        const std::string name = entry.path().filename().string();
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::error_code linkError;
        const std::filesystem::path image = std::filesystem::read_symlink(entry.path() / "exe", linkError);
        // The link cannot be read when the process has just ended or belongs to another user; such
        // entries are skipped.
        if (linkError)
            continue;
        auto bundle = AppIdentity::enclosingAppBundle(image);
        if (bundle && AppIdentity::bundleIdentifier(*bundle) == bundleID)
            pids.push_back(static_cast<std::int32_t>(std::stol(name)));
    }
    return pids;
}

void ProcRunningApps::terminate(std::int32_t pid) {
    // kill gives zero and negative pids a wider meaning: 0 reaches the caller's whole process
    // group and -1 every process it may signal.
    if (pid > 0)
        ::kill(pid, SIGTERM);
}

namespace InstanceGuard {

// Has three outcomes: nothing when no client could be made, a probe without a peer when the other
// side gave no usable answer, and a probe with a peer.
std::optional<Probe> probe(const std::string& path, const PeerInfo& local) {
    Probe result;
    try {
        result.client = std::make_unique<IPCClient>(path, replyTimeoutMs);
    } catch (const std::exception&) {
        return std::nullopt;
    }
    try {
        IPCResponse response = result.client->call(std::string(IPCProtocol::helloTool), json::encode(local));
        // A refusal of the hello tool is still an answer, so the peer becomes unknown instead of
        // silent, and decide picks termination over yielding.
        if (response.error && response.error->code == codes::unknownTool)
            result.peer = PeerInfo::unknown();
        else if (response.result)
            result.peer = json::decode<PeerInfo>(*response.result);
    } catch (const std::exception&) {
        result.peer.reset();
    }
    return result;
}

// The order of the tests matters: a peer with build 0 would otherwise pass as merely older. With
// local build 12, peer 11 gives RelaunchOlder, while 12 and 13 give YieldTo.
Decision decide(const PeerInfo& local, const std::optional<Probe>& probe) {
    if (!probe)
        return Proceed{};
    if (!probe->peer)
        return YieldToSilent{};
    const PeerInfo& peer = *probe->peer;
    if (peer.pid == local.pid)
        return Proceed{};
    if (peer == PeerInfo::unknown() || peer.build == 0)
        return TerminateUnknown{};
    if (peer.build < local.build)
        return RelaunchOlder{};
    return YieldTo{peer.pid};
}

// Polls until connecting fails. The caller cannot tell a vanished copy from a timeout or a stop
// request, since all of them just return.
void waitUntilGone(const std::string& path, std::chrono::seconds timeout, const Environment& environment) {
    const SystemTime deadline = environment.clock.now() + timeout;
    while (environment.clock.now() < deadline && !environment.stop.stop_requested()) {
        try {
            UnixSocket::connect(path);
        } catch (const std::exception&) {
            return;
        }
        if (!environment.clock.sleep(pollInterval, environment.stop))
            return;
    }
}

bool check(const std::string& path, const PeerInfo& local, const Environment& environment) {
    std::optional<Probe> found = probe(path, local);
    const Decision decision = decide(local, found);
    if (std::holds_alternative<Proceed>(decision))
        return false;
    if (const auto* yield = std::get_if<YieldTo>(&decision)) {
        // The result is ignored: this copy gives way even when the signal could not be sent.
        environment.apps.activate(yield->pid);
        return true;
    }
    if (std::holds_alternative<YieldToSilent>(decision))
        return true;
    if (std::holds_alternative<RelaunchOlder>(decision)) {
        if (local.bundlePath) {
            try {
                // found holds a value here, because decide returns RelaunchOlder only for a probe
                // with a peer.
                found->client->call(std::string(IPCProtocol::relaunchWhenIdleTool),
                                    JSONValue::object({{"bundle_path", *local.bundlePath}}));
            } catch (const std::exception&) {
                // The other copy accepts or refuses by its own rules; either way this copy waits.
            }
        }
        found->client.reset();
        waitUntilGone(path, olderCopyWait, environment);
        // Runs after the wait however it ended, so the marker is removed on a timeout too.
        UpdateMarker::remove(UpdateMarker::url(path));
        return false;
    }
    // An unknown peer gives no pid to aim at, so every other copy with this bundle identifier is
    // asked to end.
    for (std::int32_t pid : environment.apps.withBundleIdentifier(environment.bundleID)) {
        if (pid != local.pid)
            environment.apps.terminate(pid);
    }
    found->client.reset();
    waitUntilGone(path, unknownCopyWait, environment);
    return false;
}

}  // namespace InstanceGuard
}  // namespace clipmoor
