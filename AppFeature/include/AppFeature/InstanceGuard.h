#pragma once
// Only one copy of the app may serve the per-user socket. Before listening, a starting copy asks
// whatever answers there for its version record and compares build numbers: a newer or equal copy
// keeps running (and is brought forward), an older one is asked to relaunch into this bundle when
// idle, a copy too old for the exchange is asked to quit. A copy that accepts the connection but
// never answers is alive all the same: this copy gives way to it rather than serve beside it.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <variant>
#include <vector>

#include "DemoCore/time/MainThread.h"
#include "IPC/IPCClient.h"
#include "IPC/IPCProtocol.h"

namespace clipmoor {

// Other running copies of the app, by process id.
class RunningApps {
  public:
    virtual ~RunningApps() = default;
    // Brings the copy's windows forward; false when no such copy runs.
    virtual bool activate(std::int32_t pid) = 0;
    // Processes whose executable lies in an app bundle with this identifier.
    virtual std::vector<std::int32_t> withBundleIdentifier(const std::string& bundleID) = 0;
    // A normal quit request.
    virtual void terminate(std::int32_t pid) = 0;
};

// Copies found through /proc. Activation sends SIGUSR1, on which the app opens its main window
// (the way back to it on desktops without a tray); quit is SIGTERM.
class ProcRunningApps final : public RunningApps {
  public:
    explicit ProcRunningApps(std::string bundleID);
    bool activate(std::int32_t pid) override;
    std::vector<std::int32_t> withBundleIdentifier(const std::string& bundleID) override;
    void terminate(std::int32_t pid) override;

  private:
    std::string bundleID_;
};

namespace InstanceGuard {

inline constexpr int replyTimeoutMs = 3000;
inline constexpr std::chrono::seconds olderCopyWait{21600};
inline constexpr std::chrono::seconds unknownCopyWait{60};
inline constexpr std::chrono::seconds pollInterval{1};

struct Probe {
    std::unique_ptr<IPCClient> client;
    std::optional<PeerInfo> peer;
};

struct Proceed {};
struct RelaunchOlder {};
struct TerminateUnknown {};
struct YieldTo {
    std::int32_t pid = 0;
};
// Accepted the connection and gave no usable answer.
struct YieldToSilent {};
using Decision = std::variant<Proceed, RelaunchOlder, TerminateUnknown, YieldTo, YieldToSilent>;

// None when nothing accepts a connection on the socket.
std::optional<Probe> probe(const std::string& path, const PeerInfo& local);

Decision decide(const PeerInfo& local, const std::optional<Probe>& probe);

struct Environment {
    RunningApps& apps;
    std::string bundleID;
    // Reads the time and runs the poll's sleeps, which end early when `stop` is asked.
    const Clock& clock;
    std::stop_token stop;
};

// Returns when nobody answers on the socket any more, the time-out has passed or a stop is asked.
void waitUntilGone(const std::string& path, std::chrono::seconds timeout, const Environment& environment);

// Blocking (run it off the main thread). True when this copy must quit without listening.
bool check(const std::string& path, const PeerInfo& local, const Environment& environment);

}  // namespace InstanceGuard
}  // namespace clipmoor
