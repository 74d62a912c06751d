#pragma once
// The desktop's running apps with a window and menus, as the target inventory lists them.

#include <functional>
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

class MacWorkspace {
  public:
    // The apps with a normal window on the display of DISPLAY, in stacking order (bottom first), one
    // entry per process; none without a display.
    static std::vector<RunningApp> runningApps();
    // The same from a desktop connection: name = the process's command name, path = its executable.
    // `isNormal` leaves out windows that are no app window (panels, docks, the desktop itself).
    static std::vector<RunningApp> runningApps(DesktopConnection& desktop,
                                               const std::function<bool(WindowId)>& isNormal = {});
    // [{"name", "bundle_id", "path"}, ...], each value a string or null.
    static JSONValue runningAppsJSON(const std::vector<RunningApp>& apps);
};

}  // namespace clipmoor
