#pragma once
// Which usage events a finished tool call gives, from its name, arguments, result and error.
// Copies share the session counters, so every copy of the router counts the same app session.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "DemoCore/errors/ToolError.h"
#include "DemoCore/json/JSONValue.h"
#include "DemoCore/time/MainThread.h"
#include "Telemetry/TelemetryEvent.h"

namespace clipmoor {

class ToolTelemetry {
  public:
    struct SessionCounters {
        std::mutex lock;
        std::set<std::string> seenClients;
        std::int64_t takesStarted = 0;
    };
    // True only the first time a key is marked.
    using First = std::function<bool(const std::string&)>;
    // The slug and creation time ("createdAt", ISO 8601 text) of each project of the library,
    // newest first.
    using ProjectLister =
        std::function<std::vector<std::pair<std::string, std::string>>(const std::filesystem::path&)>;

    // The lister of the project library on disk: each project's folder name and creation time. A
    // library that cannot be read lists nothing (telemetry never fails a call).
    static std::vector<std::pair<std::string, std::string>> libraryProjects(
        const std::filesystem::path& root);

    ToolTelemetry(std::optional<std::filesystem::path> libraryRoot, First first, ProjectLister projects);

    std::vector<TelemetryEvent> clientEvents(const std::optional<std::string>& client) const;
    std::vector<TelemetryEvent> events(const std::string& tool, const JSONValue& arguments,
                                       const std::optional<JSONValue>& result,
                                       const std::optional<ToolError>& error, SystemTime startedAt) const;

    // "name/version" -> {name, version}; leading "/" skipped.
    static std::pair<std::string, std::string> splitClient(const std::string& label);

    bool isNewProject(const std::string& slug, SystemTime since) const;

  private:
    TelemetryEvent takeStartedEvent() const;
    TelemetryEvent takeEndedEvent(const std::optional<JSONValue>& result,
                                  const std::optional<ToolError>& error) const;

    std::optional<std::filesystem::path> libraryRoot_;
    First first_;
    ProjectLister projects_;
    std::shared_ptr<SessionCounters> session_;
};

}  // namespace clipmoor
