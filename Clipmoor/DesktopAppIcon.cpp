/*
 * Finds the target's desktop entry in the environment's application folders, then loads the icon
 * it names from the data folders of that environment.
 */
#include "DesktopAppIcon.h"

#include "ExportKit/stills/AppIcon.h"
#include "MacDriver/DesktopEntry.h"

namespace clipmoor {

std::optional<Bitmap> desktopAppIcon(const FlowTarget& target, const EnvironmentMap& environment) {
    const std::optional<DesktopEntry> entry = desktopEntryOf(target, applicationFolders(environment));
    if (!entry || entry->icon.empty())
        return std::nullopt;
    return AppIcon::fromTheme(entry->icon, dataFolders(environment));
}

}  // namespace clipmoor
