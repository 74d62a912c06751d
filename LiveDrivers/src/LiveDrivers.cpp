/*
 * Routes preparation, inventory and device clean-up requests to the iOS and Mac code, using one
 * set of services. The constructor completes that set by linking the permissions and the preflight
 * check into the platform parts, so it must finish before a preparation runs. Inventory and
 * shutdown share the iOS context and the device prefix from the settings.
 */
#include "LiveDrivers/LiveDrivers.h"

#include "MacDriver/MacWorkspace.h"
#include "SimDriver/SimulatorInventory.h"

namespace clipmoor {

LiveDrivers::LiveDrivers(Services services) : services_(std::move(services)) {
    // MacPreparation::prepare dereferences this pointer without a check, so it has to be set here.
    services_.mac.permissions = &services_.permissions;
    // The hook shares ownership of the preflight object. Without one, whatever hook the iOS
    // services already carry is left in place.
    if (std::shared_ptr<Preflight> preflight = services_.preflight) {
        services_.ios.preflight = [preflight](const std::vector<std::string>& diskPaths) {
            preflight->verify(diskPaths);
        };
    }
}

std::shared_ptr<AppDriver> LiveDrivers::prepareIOS(const PrepareIOS& arguments,
                                                   const std::filesystem::path& directory,
                                                   const StudioSettings& settings) {
    return IOSPreparation(services_.ios).prepare(arguments, directory, settings);
}

std::shared_ptr<AppDriver> LiveDrivers::prepareMac(const PrepareMac& arguments,
                                                   const std::filesystem::path& directory,
                                                   const StudioSettings& settings) {
    // Calling an empty std::function would throw std::bad_function_call; this gives the caller a
    // readable error instead.
    if (!services_.mac.driver.launch)
        throw ToolError(std::string(codes::notImplemented),
                        "prepare_macos is not available in this build of Clipmoor.");
    return MacPreparation::prepare(arguments, directory, settings, services_.mac);
}

JSONValue LiveDrivers::inventory(const StudioSettings& settings) noexcept {
    JSONValue permissions =
        JSONValue::object({{"accessibility", JSONValue(services_.permissions.accessibilityGranted())},
                           {"screen_recording", JSONValue(services_.permissions.screenRecordingGranted())}});
    return SimulatorInventory::inventory(
        services_.ios.driver.context, settings.devicePrefix, services_.ios.driver.axe,
        MacWorkspace::runningAppsJSON(MacWorkspace::runningApps()), std::move(permissions));
}

void LiveDrivers::shutDownOwnDevices(const StudioSettings& settings) noexcept {
    SimulatorInventory::shutDownOwnDevices(services_.ios.driver.context, settings.devicePrefix);
}

}  // namespace clipmoor
