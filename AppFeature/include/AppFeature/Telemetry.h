#pragma once
// The usage-telemetry facade as the app shell uses it: events with their wire names and
// properties, a sink that records them, and the first-time markers kept in the user defaults.
// The sink that uploads is a later module; until then the app's sink sends nothing.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "DemoCore/json/JSONValue.h"
#include "Identity/UserDefaults.h"

namespace clipmoor {

struct TelemetryException {
    std::string kind = "error";  // error, crash or hang
    std::string area;
    std::string type;
    std::string message;
    std::vector<std::string> frames;
    JSONValue::Object extra;
};

// One usage event: its wire name and properties.
struct TelemetryEvent {
    std::string name;
    JSONValue::Object properties;

    static TelemetryEvent appLaunched(bool isFirst, const std::string& installMethod);
    static TelemetryEvent updateInstalled(const std::string& from, const std::string& to);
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

    friend bool operator==(const TelemetryEvent&, const TelemetryEvent&) = default;
};

class Telemetry {
  public:
    virtual ~Telemetry() = default;
    virtual void start() {}
    // Never fails, never blocks.
    virtual void track(const TelemetryEvent& event) = 0;
    // Sends what is queued; returns when done.
    virtual void flush() {}
};

// Drops every event: the sink of this build, until the uploading client exists.
class NullTelemetry final : public Telemetry {
  public:
    void track(const TelemetryEvent&) override {}
};

// Adds the key to the string set under "TelemetryFirsts"; true only when it was not there yet.
// Independent of whether telemetry is on. A store that cannot be written answers false.
bool markFirst(const std::string& key, UserDefaults& defaults);

// How this copy was installed, and what the previous launch ran.
namespace InstallFacts {

// "brew" when one of the package manager's folders exists, otherwise "dmg" when the bundle carries
// the download mark (the origin address browsers record), otherwise "script".
std::string installMethod(const std::filesystem::path& bundleURL,
                          const std::vector<std::filesystem::path>& caskFolders);

// Stores `current` under "TelemetryLastVersion" and gives the text stored there before when there
// was one and it differs. A store that cannot be written gives none, so that the update is reported
// once the store works again rather than at every launch.
std::optional<std::string> previousVersion(const std::string& current, UserDefaults& defaults);

}  // namespace InstallFacts

}  // namespace clipmoor
