/*
 * Answers for app drivers without having any: both prepare calls throw the not-implemented error
 * with their tool's name, while inventory, which is noexcept, returns an empty object instead of
 * failing.
 */
#include "FlowEngine/AppDriver.h"

#include "DemoCore/tools/ToolNames.h"
#include "NotBuilt.h"

namespace clipmoor {

std::shared_ptr<AppDriver> UnavailableDrivers::prepareIOS(const PrepareIOS&, const std::filesystem::path&,
                                                          const StudioSettings&) {
    throw notBuilt(std::string(tools::name(ToolId::prepareIOS)));
}

std::shared_ptr<AppDriver> UnavailableDrivers::prepareMac(const PrepareMac&, const std::filesystem::path&,
                                                          const StudioSettings&) {
    throw notBuilt(std::string(tools::name(ToolId::prepareMacOS)));
}

JSONValue UnavailableDrivers::inventory(const StudioSettings&) noexcept {
    return JSONValue(JSONValue::Object{});
}

}  // namespace clipmoor
