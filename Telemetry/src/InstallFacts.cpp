/*
 * Works out how the app was installed and whether its version changed since the last recorded run.
 */
#include "Telemetry/InstallFacts.h"

#include <sys/xattr.h>

namespace clipmoor::InstallFacts {

std::string installMethod(const std::filesystem::path& bundleURL,
                          const std::vector<std::filesystem::path>& caskFolders) {
    // An existing cask folder decides before the download mark is looked at.
    for (const std::filesystem::path& folder : caskFolders) {
        std::error_code ignored;
        if (std::filesystem::exists(folder, ignored))
            return "brew";
    }
    // Browsers on Linux mark what they download with its origin address; a size query is enough.
    if (::getxattr(bundleURL.c_str(), "user.xdg.origin.url", nullptr, 0) >= 0)
        return "dmg";
    return "script";
}

std::optional<std::string> previousVersion(const std::string& current, UserDefaults& defaults) {
    std::optional<std::string> previous;
    try {
        defaults.update("TelemetryLastVersion", [&](std::optional<JSONValue>& stored) {
            previous = stored ? stored->stringValue() : std::nullopt;
            stored = JSONValue(current);
            return true;
        });
    } catch (const std::exception&) {
        return std::nullopt;
    }
    if (previous && *previous != current)
        return previous;
    return std::nullopt;
}

}  // namespace clipmoor::InstallFacts
