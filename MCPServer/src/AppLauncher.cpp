#include "MCPServer/AppLauncher.h"

#include "DemoCore/process/DetachedSpawn.h"
#include "Identity/BundleLayout.h"

namespace clipmoor {

LaunchError::LaunchError(const std::filesystem::path& program, int code)
    : std::system_error(code, std::generic_category(), "could not start " + program.string()) {}

void DetachedAppLauncher::launch(const std::filesystem::path& bundle) {
    const std::filesystem::path program = BundleLayout::appExecutable(bundle);
    try {
        spawnDetached(program.string(), {backgroundFlag});
    } catch (const SpawnError& error) {
        throw LaunchError(program, error.code().value());
    }
}

}  // namespace clipmoor
