#pragma once
// Starts the app in the background, as a program of its own: in a new session (the client's
// signals to the server never reach it), with the null device as its standard input and output so
// that it never holds the server's JSON-RPC channel or its client's pipes open. It stays the
// server's child only so that the server learns when it dies before it listens; it outlives the
// server.

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

namespace clipmoor {

class AppLauncher {
  public:
    // How the app launched last ended.
    struct Exit {
        // The exit status, or 128 + the signal that ended it.
        int status = 0;
        // The last lines it wrote to standard error, oldest first.
        std::vector<std::string> lastErrorLines;
    };

    virtual ~AppLauncher() = default;
    // Returns once the app's program has started. Throws LaunchError when it cannot be started.
    virtual void launch(const std::filesystem::path& bundle) = 0;
    // Once the app launched last has ended: how; none while it runs, or when this launcher cannot
    // tell.
    virtual std::optional<Exit> launchedAppExit() { return std::nullopt; }
};

class LaunchError : public std::system_error {
  public:
    LaunchError(const std::filesystem::path& program, int code);
};

// Runs the bundle's Contents/MacOS/Clipmoor --background (the app starts without a window) through
// spawnInSession (DemoCore/process/DetachedSpawn.h), so a missing or broken executable is reported
// here. Its standard error goes to `errorFile`, read back when it ends early.
class DetachedAppLauncher final : public AppLauncher {
  public:
    static constexpr const char* backgroundFlag = "--background";
    static constexpr std::size_t lastLines = 5;

    explicit DetachedAppLauncher(std::filesystem::path errorFile) : errorFile_(std::move(errorFile)) {}

    void launch(const std::filesystem::path& bundle) override;
    std::optional<Exit> launchedAppExit() override;

  private:
    std::filesystem::path errorFile_;
    std::optional<pid_t> running_;
    std::optional<Exit> exit_;
};

}  // namespace clipmoor
