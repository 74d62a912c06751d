/*
 * Decides what happens to a tracked event: dropped while telemetry is off, queued in a client when
 * there is a key, or written to the log when there is none. prepare() stores a configuration that
 * a later start() uses up, while the other start() takes one directly. lock_ guards the client
 * pointer and mode; it may be held while taking the client's own lock, so the client must not call
 * back into this class.
 */
#include "Telemetry/TelemetryService.h"

#include "Telemetry/InstallState.h"

namespace clipmoor {

TelemetryService::TelemetryService(UserDefaults& defaults, const Clock& clock, Log log)
    : defaults_(defaults),
      clock_(clock),
      log_(std::move(log)),
      enabled_(TelemetryState::isEnabled(defaults)) {}

void TelemetryService::start(TelemetryConfig config, TelemetryTransport& transport) {
    // Key and home are read first, because the config is moved into the client below.
    const bool hasKey = config.apiKey && !config.apiKey->empty();
    const std::filesystem::path home = config.home;
    std::shared_ptr<TelemetryClient> client =
        hasKey ? std::make_shared<TelemetryClient>(std::move(config), transport, clock_) : nullptr;
    // Declared outside the block so that a replaced client is destroyed after the unlock; its
    // destructor joins a thread, and track() would wait for that.
    std::shared_ptr<TelemetryClient> previous;
    {
        std::lock_guard guard(lock_);
        previous = std::move(client_);
        client_ = std::move(client);
        logOnly_ = !hasKey;
        home_ = home;
    }
}

void TelemetryService::prepare(TelemetryConfig config, TelemetryTransport& transport) {
    std::lock_guard guard(lock_);
    prepared_ = std::move(config);
    // Only the address is kept, so the transport must outlive the service's use of it.
    preparedTransport_ = &transport;
}

void TelemetryService::start() {
    std::optional<TelemetryConfig> config;
    TelemetryTransport* transport = nullptr;
    {
        std::lock_guard guard(lock_);
        config = std::move(prepared_);
        // A moved-from optional still holds a value, so without the reset a second start() would
        // run with an emptied config.
        prepared_.reset();
        transport = preparedTransport_;
    }
    if (config && transport != nullptr)
        start(std::move(*config), *transport);
}

void TelemetryService::track(const TelemetryEvent& event) {
    if (!enabled_.load())
        return;
    std::unique_lock guard(lock_);
    if (client_) {
        client_->enqueue(QueuedEvent{event, clock_.now()});
        return;
    }
    if (!logOnly_)
        return;
    // Copied so the log callback runs unlocked and may call this class again.
    const std::filesystem::path home = home_;
    guard.unlock();
    // The line is public: the same redacted properties as a batch would carry.
    if (log_)
        log_("[analytics] " + event.name + " " + JSONValue(event.wireProperties(home)).jsonString());
}

void TelemetryService::flush() {
    // The shared pointer keeps the client alive through the flush even if start() replaces it
    // meanwhile.
    std::shared_ptr<TelemetryClient> client;
    {
        std::lock_guard guard(lock_);
        client = client_;
    }
    // Not under the lock: events tracked meanwhile must not wait for the network.
    if (client)
        client->flush(quitFlushLimit);
}

void TelemetryService::setEnabled(bool enabled) {
    try {
        defaults_.set("TelemetryEnabled", JSONValue(enabled));
    } catch (const std::exception&) {
        // The switch still holds for this run.
    }
    // Set before clearing, so a track() that begins from now on adds nothing. Turning telemetry on
    // only sets the flag; it creates no client.
    enabled_ = enabled;
    std::lock_guard guard(lock_);
    if (!enabled && client_)
        client_->clearQueue();
}

// False in log-only mode, and still true for a client whose telemetry has been switched off.
bool TelemetryService::isRunning() const {
    std::lock_guard guard(lock_);
    return client_ != nullptr;
}

}  // namespace clipmoor
