#pragma once
// The check before an iOS preparation spends minutes on a build: the automation tool must work
// (every time), and the system, developer tools, simulators and free space must allow a take. A full
// pass is trusted for 600 s on the monotonic clock, whatever folders it looked at.
//
// Threads: safe from any thread; two verifications may run their checks at the same time.

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "DemoCore/doctor/DoctorCheck.h"
#include "DemoCore/errors/ToolError.h"
#include "DemoCore/time/Clock.h"

namespace clipmoor {

class Preflight {
  public:
    static constexpr std::chrono::seconds window{600};

    struct Checks {
        // The automation tool's row; a failing row with an error blocks.
        std::function<DoctorCheck()> automationTool;
        // The first blocking problem of the system, tools, simulators and the folders' free space.
        std::function<std::optional<ToolError>(const std::vector<std::string>& diskPaths)> environment;
        // The window is measured on its monotonic() reading.
        std::shared_ptr<const Clock> clock;
    };

    explicit Preflight(Checks checks) : checks_(std::move(checks)) {}

    // Throws the first blocking ToolError; returns when the machine can film.
    void verify(const std::vector<std::string>& diskPaths);

  private:
    Checks checks_;
    std::mutex mutex_;
    std::optional<std::chrono::nanoseconds> passedAt_;
};

}  // namespace clipmoor
