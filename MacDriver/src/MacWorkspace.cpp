#include "MacDriver/MacWorkspace.h"

namespace clipmoor {

std::vector<RunningApp> MacWorkspace::runningApps() {
    return {};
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
