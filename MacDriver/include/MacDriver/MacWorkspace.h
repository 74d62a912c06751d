#pragma once
// The desktop's running apps with a window and menus, as the target inventory lists them.

#include <optional>
#include <string>
#include <vector>

#include "DemoCore/json/JSONValue.h"

namespace clipmoor {

struct RunningApp {
    std::optional<std::string> name;
    std::optional<std::string> bundleId;
    std::optional<std::string> path;

    bool operator==(const RunningApp&) const = default;
};

class MacWorkspace {
  public:
    // The regular apps, in the desktop's order. None until the desktop driver reads them.
    static std::vector<RunningApp> runningApps();
    // [{"name", "bundle_id", "path"}, ...], each value a string or null.
    static JSONValue runningAppsJSON(const std::vector<RunningApp>& apps);
};

}  // namespace clipmoor
