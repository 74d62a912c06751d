#pragma once
// The vocabulary of usage telemetry: the events the app records with their wire names and
// properties, the exception record behind "$exception", and the sink callers hand events to.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "DemoCore/json/JSONValue.h"

namespace clipmoor {

struct TelemetryException {
    std::string kind = "error";  // error, crash or hang
    std::string area;
    std::string type;
    std::string message;
    std::vector<std::string> frames;
    JSONValue::Object extra;

    friend bool operator==(const TelemetryException&, const TelemetryException&) = default;
};

// One usage event: its wire name and properties.
struct TelemetryEvent {
    std::string name;
    JSONValue::Object properties;
    // Set for "$exception": the record its wire properties are built from. `properties` then holds the
    // record's fields as given (kind, area, type, message, frames, extra) for local use only.
    std::optional<TelemetryException> exceptionRecord;

    static TelemetryEvent appLaunched(bool isFirst, const std::string& installMethod);
    static TelemetryEvent updateInstalled(const std::string& from, const std::string& to);
    static TelemetryEvent onboardingStep(const std::string& step, const std::string& action, bool isFirst);
    static TelemetryEvent permissionRequested(const std::string& permission, const std::string& from);
    static TelemetryEvent permissionResult(const std::string& permission, bool granted,
                                           const std::string& change);
    static TelemetryEvent appQuit(std::int64_t sessionSeconds);
    static TelemetryEvent mcpClientConnected(const std::string& client, const std::string& clientVersion,
                                             bool isFirst);
    static TelemetryEvent mcpToolCalled(const std::string& tool, bool success, std::int64_t durationMs,
                                        const std::optional<std::string>& errorCode,
                                        const std::optional<std::string>& client);
    static TelemetryEvent doctorResult(bool ok, const std::vector<std::string>& failedChecks, bool isFirst);
    static TelemetryEvent takeStarted(bool isFirst, std::int64_t takeInSession);
    static TelemetryEvent takeEnded(bool success, const std::vector<std::string>& issueCodes, bool isFirst,
                                    bool firstClean);
    static TelemetryEvent flowReplayed(bool success);
    static TelemetryEvent renderFinished(bool success, bool isFirst,
                                         const std::optional<std::string>& errorCode);
    static TelemetryEvent exportEvent(const std::string& preset, bool success, bool validatorFailed,
                                      bool isFirst, const std::optional<std::string>& errorCode);
    static TelemetryEvent projectPrepared(const std::string& platform, bool success, bool isFirst,
                                          const std::optional<std::string>& errorCode);
    static TelemetryEvent projectCreated(const std::string& platform);
    static TelemetryEvent exception(const TelemetryException& exception);

    // A crash or hang report: sent at once rather than with the next batch.
    bool isUrgent() const;

    // The properties as sent. For "$exception": the exception list with at most 40 frames (the area
    // when there are none), the type cut to 80 characters, the message redacted against `home` and cut
    // to 300 characters, the fingerprint "<area>:<type>", "kind" and "where", written over the
    // record's extra properties. Every other event: its properties.
    JSONValue::Object wireProperties(const std::filesystem::path& home) const;

    friend bool operator==(const TelemetryEvent&, const TelemetryEvent&) = default;
};

// Where events go. Every operation may be called from any thread.
class Telemetry {
  public:
    virtual ~Telemetry() = default;
    // Once, at launch, by the service container.
    virtual void start() {}
    // Never fails, never blocks on the network.
    virtual void track(const TelemetryEvent& event) = 0;
    // Sends what is queued; returns when done or after a bounded wait.
    virtual void flush() {}
};

// Drops every event: the sink of tests that do not look at them.
class NullTelemetry final : public Telemetry {
  public:
    void track(const TelemetryEvent&) override {}
};

}  // namespace clipmoor
