#pragma once
// Quitting and coming back as (possibly another) bundle, the way the user left the app: the small
// context saved before the app goes away and restored at the next launch, and the relaunch itself,
// which opens the bundle once this process has ended.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "DemoCore/time/MainThread.h"
#include "Identity/UserDefaults.h"

namespace clipmoor {

class UpdateRelaunch {
  public:
    static constexpr const char* contextKey = "UpdateRelaunchContext";
    static constexpr std::chrono::seconds maxContextAge{300};

    // What the next launch does with its windows.
    struct Restore {
        bool closeWindows = false;
        bool hide = false;
    };

    // Whether the bundle is signed like the running app; the update framework provides it.
    using SignatureCheck = std::function<bool(const std::filesystem::path& bundle)>;
    // Starts a detached waiter that opens the program once process `pid` has ended; false when it
    // could not be started.
    using Spawner = std::function<bool(std::int32_t pid, const std::vector<std::string>& argv)>;

    struct Environment {
        UserDefaults& defaults;
        const Clock& clock;
        // Some window is visible and can be the main window.
        std::function<bool()> hasMainWindow;
        // Asks the application to quit through its normal path (posted, not inside this call).
        std::function<void()> terminate;
        Spawner spawn;
        SignatureCheck isValidlySigned;
        std::int32_t pid = 0;
    };

    explicit UpdateRelaunch(Environment environment);

    void saveContext(bool background);
    // Reads and removes the saved context; what to do 0.3 s after launch, or none.
    std::optional<Restore> restore();
    // Opens the bundle once this process has ended, then asks the app to quit.
    void relaunch(const std::filesystem::path& bundle, bool background);
    bool isValidlySigned(const std::filesystem::path& bundle) const;

    // The program that opens a bundle: its Contents/MacOS/Clipmoor, with "--background" to come
    // back without showing a window.
    static std::vector<std::string> openCommand(const std::filesystem::path& bundle, bool background);

    // The real spawner: the detached spawn, waiting on a pidfd of `pid` (this process) before it
    // starts the program (argv array, no shell).
    static bool spawnAfterExit(std::int32_t pid, const std::vector<std::string>& argv);

  private:
    Environment environment_;
};

}  // namespace clipmoor
