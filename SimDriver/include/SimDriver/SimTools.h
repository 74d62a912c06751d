#pragma once
// What the simulator driver runs and how it waits: the developer tools' paths, one injected runner
// that every command goes through (the process runner in production), and one injected clock for
// every sleep and deadline.

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "DemoCore/doctor/IOSTools.h"
#include "DemoCore/errors/ToolError.h"
#include "DemoCore/process/Shell.h"
#include "DemoCore/time/Clock.h"

namespace clipmoor {

// Absolute paths of the developer tools.
struct SimTools {
    std::string xcrun = "/usr/bin/xcrun";
    std::string xcodebuild = "/usr/bin/xcodebuild";
    std::string nice = "/usr/bin/nice";
    std::string ps = "/bin/ps";

    // xcrun, xcodebuild and ps inside one folder (a fake toolchain); nice stays the system's.
    static SimTools in(const std::filesystem::path& folder);
    // Each tool found on PATH (Shell::find), else its standard place.
    static SimTools onPath();
};

// noXcodeError when xcrun or xcodebuild is no executable file here: filming iOS apps needs Xcode,
// which runs only on a Mac (DemoCore/doctor/IOSTools.h).
std::optional<ToolError> xcodeMissing(const SimTools& tools);

// Runs one program to its end; the same contract as Shell::run and Shell::runChecked.
class CommandRunner {
  public:
    virtual ~CommandRunner() = default;
    virtual Shell::Result run(const std::string& executable, const std::vector<std::string>& arguments,
                              const ShellOptions& options) const = 0;
    virtual Shell::Result runChecked(const std::string& executable, const std::vector<std::string>& arguments,
                                     const ShellOptions& options) const = 0;
};

// The production runner: the process runner itself.
class ShellRunner final : public CommandRunner {
  public:
    Shell::Result run(const std::string& executable, const std::vector<std::string>& arguments,
                      const ShellOptions& options) const override;
    Shell::Result runChecked(const std::string& executable, const std::vector<std::string>& arguments,
                             const ShellOptions& options) const override;
};

// The runner, tools and clock that every driver operation uses; copies share the runner and clock.
struct SimContext {
    std::shared_ptr<const CommandRunner> runner;
    SimTools tools;
    // Deadlines are on its monotonic scale; injected so that waits of minutes run at once in tests.
    std::shared_ptr<const Clock> clock;

    // The process runner, the system's tools and the system clock.
    static SimContext system();

    ShellOptions options(double timeoutSeconds) const;
};

}  // namespace clipmoor
