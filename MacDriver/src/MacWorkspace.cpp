#include "MacDriver/MacWorkspace.h"

#include <filesystem>
#include <fstream>
#include <set>

#include "internal/platform/linux/WindowTypes.h"

namespace clipmoor {
namespace {

std::optional<std::string> commandName(std::int32_t pid) {
    std::ifstream stream("/proc/" + std::to_string(pid) + "/comm");
    std::string name;
    if (!std::getline(stream, name) || name.empty())
        return std::nullopt;
    return name;
}

std::optional<std::string> executable(std::int32_t pid) {
    std::error_code error;
    const std::filesystem::path path =
        std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/exe", error);
    if (error || path.empty())
        return std::nullopt;
    return path.string();
}

}  // namespace

std::vector<RunningApp> MacWorkspace::runningApps() {
    try {
        return runningApps(*connectX11(), isAppWindow);
    } catch (const DesktopError&) {
        return {};
    }
}

std::vector<RunningApp> MacWorkspace::runningApps(DesktopConnection& desktop,
                                                  const std::function<bool(WindowId)>& isNormal) {
    std::vector<RunningApp> apps;
    std::set<std::int32_t> seen;
    for (const DesktopWindow& window : desktop.clientWindows()) {
        if (!window.pid || window.overrideRedirect || !(window.viewable || window.hidden) ||
            (isNormal && !isNormal(window.id)) || !seen.insert(*window.pid).second)
            continue;
        apps.push_back(RunningApp{commandName(*window.pid), std::nullopt, executable(*window.pid)});
    }
    return apps;
}

JSONValue MacWorkspace::runningAppsJSON(const std::vector<RunningApp>& apps) {
    JSONValue::Array list;
    for (const RunningApp& app : apps) {
        list.push_back(JSONValue::object({{"name", JSONValue(app.name)},
                                          {"bundle_id", JSONValue(app.bundleId)},
                                          {"path", JSONValue(app.path)}}));
    }
    return JSONValue(std::move(list));
}

}  // namespace clipmoor
