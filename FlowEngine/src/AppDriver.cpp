#include "FlowEngine/AppDriver.h"

#include "NotBuilt.h"

namespace clipmoor {

std::shared_ptr<AppDriver> UnavailableDrivers::prepareIOS(const PrepareIOS&, const std::filesystem::path&,
                                                          const StudioSettings&) {
    throw notBuilt("prepare_ios");
}

std::shared_ptr<AppDriver> UnavailableDrivers::prepareMac(const PrepareMac&, const std::filesystem::path&,
                                                          const StudioSettings&) {
    throw notBuilt("prepare_macos");
}

JSONValue UnavailableDrivers::inventory(const StudioSettings&) noexcept {
    return JSONValue(JSONValue::Object{});
}

}  // namespace clipmoor
