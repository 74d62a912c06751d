/*
 * Picks the applications folder from CLIPMOOR_APPLICATIONS_DIR, then /Applications if the caller's
 * check finds it writable, then the one in the home folder, and compares paths by their text
 * alone, without following links.
 */
#include "Identity/ApplicationsFolder.h"

#include <algorithm>

namespace clipmoor {

std::filesystem::path applicationsFolder(
    const EnvironmentMap& environment, const std::filesystem::path& home,
    const std::function<bool(const std::filesystem::path&)>& isWritable) {
    if (auto it = environment.find("CLIPMOOR_APPLICATIONS_DIR");
        it != environment.end() && !it->second.empty())
        return std::filesystem::path(it->second);
    if (isWritable("/Applications"))
        return "/Applications";
    return home / "Applications";
}

std::filesystem::path installedBundle(const std::filesystem::path& folder) {
    return folder / "Clipmoor.app";
}

bool liesInside(const std::filesystem::path& path, const std::filesystem::path& folder) {
    const std::filesystem::path inner = path.lexically_normal();
    std::filesystem::path outer = folder.lexically_normal();
    if (outer.has_filename() == false && outer != outer.root_path())
        outer = outer.parent_path();  // "/Applications/" reads as "/Applications"
    // An empty folder would otherwise match every path.
    if (outer.empty())
        return false;
    // Whole components are compared, so "/Applications2/X.app" is not inside "/Applications"; a
    // folder does count as inside itself.
    auto [outerEnd, innerAt] = std::mismatch(outer.begin(), outer.end(), inner.begin(), inner.end());
    return outerEnd == outer.end();
}

}  // namespace clipmoor
