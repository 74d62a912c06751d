#pragma once
// Starts the app in the background, as a program of its own: in a new session, not a child of
// the server (which never waits for it), with the null device as its standard streams so that it
// never holds the server's JSON-RPC channel or its client's pipes open.

#include <filesystem>
#include <system_error>

namespace clipmoor {

class AppLauncher {
  public:
    virtual ~AppLauncher() = default;
    // Returns once the app's program has started. Throws LaunchError when it cannot be started.
    virtual void launch(const std::filesystem::path& bundle) = 0;
};

class LaunchError : public std::system_error {
  public:
    LaunchError(const std::filesystem::path& program, int code);
};

// Runs the bundle's Contents/MacOS/Clipmoor --background (the app starts without a window) through
// the detached spawn (DemoCore/process/DetachedSpawn.h), so a missing or broken executable, or a
// detach that fails, is reported here.
class DetachedAppLauncher final : public AppLauncher {
  public:
    static constexpr const char* backgroundFlag = "--background";

    void launch(const std::filesystem::path& bundle) override;
};

}  // namespace clipmoor
