#pragma once
// The app's driver provider: iOS targets are prepared by the simulator driver after the preflight;
// the inventory joins the simulator side with the desktop's running apps and permissions. Desktop
// targets answer "not_implemented" until the desktop driver exists.

#include <memory>

#include "FlowEngine/AppDriver.h"
#include "LiveDrivers/Preflight.h"
#include "MacDriver/MacPermissions.h"
#include "SimDriver/IOSPreparation.h"

namespace clipmoor {

class LiveDrivers final : public DriverProvider {
  public:
    struct Services {
        // Its `preflight` is replaced by the one below.
        IOSPreparationServices ios;
        std::shared_ptr<Preflight> preflight;
        // Outlives the provider.
        MacPermissions& permissions;
    };

    explicit LiveDrivers(Services services);

    std::shared_ptr<AppDriver> prepareIOS(const PrepareIOS& arguments, const std::filesystem::path& directory,
                                          const StudioSettings& settings) override;
    std::shared_ptr<AppDriver> prepareMac(const PrepareMac& arguments, const std::filesystem::path& directory,
                                          const StudioSettings& settings) override;
    JSONValue inventory(const StudioSettings& settings) noexcept override;
    void shutDownOwnDevices(const StudioSettings& settings) noexcept override;

  private:
    Services services_;
};

}  // namespace clipmoor
