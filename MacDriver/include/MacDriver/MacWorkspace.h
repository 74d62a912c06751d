#pragma once
// The desktop's running apps with a window and menus, as the target inventory lists them.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "DemoCore/json/JSONValue.h"
#include "X11Desktop/DesktopConnection.h"

namespace clipmoor {

struct RunningApp {
    std::optional<std::string> name;
    std::optional<std::string> bundleId;
    std::optional<std::string> path;

    bool operator==(const RunningApp&) const = default;
};

// The desktop-entry ids of running processes, each one that prepare_macos accepts as bundle_id
// (findInstalledEntry finds that very file): the entry the launcher named in the process's
// GIO_LAUNCHED_DESKTOP_FILE, else the first installed entry whose program is the process's
// executable. The installed entries are read once, when first needed.
class DesktopEntryIds {
  public:
    explicit DesktopEntryIds(std::vector<std::filesystem::path> applicationFolders)
        : folders_(std::move(applicationFolders)) {}
    std::optional<std::string> of(std::int32_t pid);

  private:
    std::optional<std::string> idOfFile(const std::filesystem::path& file) const;
    void index();

    std::vector<std::filesystem::path> folders_;
    bool indexed_ = false;
    std::map<std::string, std::string> byExecutable_;  // canonical program path -> entry id
};

class MacWorkspace {
  public:
    // The apps with a normal window on the display of DISPLAY, in stacking order (bottom first), one
    // entry per process, with the ids of the installed desktop entries; none without a display.
    static std::vector<RunningApp> runningApps();
    // The same from a desktop connection: name = the process's command name, path = its executable,
    // bundleId = its desktop entry's id when `entries` finds one.
    // `isNormal` leaves out windows that are no app window (panels, docks, the desktop itself).
    static std::vector<RunningApp> runningApps(DesktopConnection& desktop,
                                               const std::function<bool(WindowId)>& isNormal = {},
                                               DesktopEntryIds* entries = nullptr);
    // [{"name", "bundle_id", "path"}, ...], each value a string or null.
    static JSONValue runningAppsJSON(const std::vector<RunningApp>& apps);
};

}  // namespace clipmoor
