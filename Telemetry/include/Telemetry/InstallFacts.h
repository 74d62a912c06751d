#pragma once
// How this copy was installed, and what the previous launch ran: the facts behind the
// "app_launched" and "update_installed" events.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "Identity/UserDefaults.h"

namespace clipmoor::InstallFacts {

// "brew" when one of the package manager's folders exists, otherwise "dmg" when the bundle carries
// the download mark (the origin address browsers record), otherwise "script".
std::string installMethod(const std::filesystem::path& bundleURL,
                          const std::vector<std::filesystem::path>& caskFolders);

// Stores `current` under "TelemetryLastVersion" and gives the text stored there before when there
// was one and it differs. A store that cannot be written gives none, so that the update is reported
// once the store works again rather than at every launch.
std::optional<std::string> previousVersion(const std::string& current, UserDefaults& defaults);

}  // namespace clipmoor::InstallFacts
