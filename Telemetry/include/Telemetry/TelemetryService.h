#pragma once
// The app's telemetry: the sink every part of the app hands its events to. Owned by the
// composition root (no process-wide instance). Until start() it drops events; started without a
// key it only writes each event as one public "[analytics]" line; started with a key it owns the
// batching client. The user's switch ("TelemetryEnabled") stops recording and empties the queue.
// Every operation may be called from any thread.

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "DemoCore/time/Clock.h"
#include "Identity/UserDefaults.h"
#include "Telemetry/TelemetryClient.h"
#include "Telemetry/TelemetryConfig.h"
#include "Telemetry/TelemetryEvent.h"
#include "Telemetry/TelemetryTransport.h"

namespace clipmoor {

class TelemetryService final : public Telemetry {
  public:
    // Where the "[analytics]" lines of a run without a key go.
    using Log = std::function<void(const std::string& line)>;

    // A flush at quit waits no longer than this: a request's own time-outs are 15 s.
    static constexpr std::chrono::seconds quitFlushLimit{3};

    // The defaults, clock and transport given to start() outlive the service.
    TelemetryService(UserDefaults& defaults, const Clock& clock, Log log);

    // Once, at launch. A config without a key (or a key of white space only) makes the run log-only.
    void start(TelemetryConfig config, TelemetryTransport& transport);
    // What start() (the service container's call) starts with; until then it does nothing.
    void prepare(TelemetryConfig config, TelemetryTransport& transport);
    void start() override;

    void track(const TelemetryEvent& event) override;
    // Sends what is waiting, waiting at most quitFlushLimit.
    void flush() override;

    // The switch, read once at construction and kept in step by setEnabled.
    bool isEnabled() const { return enabled_.load(); }
    // Stores the switch; off empties the queue of a running client.
    void setEnabled(bool enabled);
    bool isRunning() const;

  private:
    UserDefaults& defaults_;
    const Clock& clock_;
    Log log_;
    std::atomic<bool> enabled_;
    mutable std::mutex lock_;
    std::shared_ptr<TelemetryClient> client_;
    bool logOnly_ = false;
    std::filesystem::path home_;
    std::optional<TelemetryConfig> prepared_;
    TelemetryTransport* preparedTransport_ = nullptr;
};

}  // namespace clipmoor
