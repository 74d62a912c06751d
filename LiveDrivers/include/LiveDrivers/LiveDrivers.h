#pragma once
// The app's driver provider: iOS targets are prepared by the simulator driver after the preflight,
// desktop apps by the desktop preparation; the inventory joins the simulator side with the desktop's
// running apps and permissions. A build without a desktop launcher answers "not_implemented" for
// desktop targets.

#include <memory>

#include "FlowEngine/AppDriver.h"
#include "LiveDrivers/MacPreparation.h"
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
        // Its `permissions` is the one above; without a launcher desktop targets are not prepared.
        MacPreparationServices mac = {};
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
