/*
 * Builds the paths by joining fixed names onto the bundle path without touching the disk, so a
 * result does not mean that the file exists.
 */
#include "Identity/BundleLayout.h"

namespace clipmoor::BundleLayout {

namespace fs = std::filesystem;

fs::path contents(const fs::path& bundle) {
    return bundle / "Contents";
}

fs::path infoPlist(const fs::path& bundle) {
    return contents(bundle) / "Info.plist";
}

fs::path programs(const fs::path& bundle) {
    return contents(bundle) / "MacOS";
}

fs::path program(const fs::path& bundle, std::string_view name) {
    return programs(bundle) / name;
}

fs::path helper(const fs::path& bundle, std::string_view name) {
    return contents(bundle) / "Helpers" / name;
}

fs::path resources(const fs::path& bundle) {
    return contents(bundle) / "Resources";
}

fs::path appExecutable(const fs::path& bundle) {
    return program(bundle, appProgram);
}

fs::path mcpExecutable(const fs::path& bundle) {
    return program(bundle, mcpProgram);
}

bool isProgramOf(const fs::path& executable, const fs::path& bundle) {
    // Both paths must be spelled alike, since links and relative paths are not resolved here. The
    // file must sit directly in the folder: Contents/MacOS/deeper/tool does not count.
    return executable.parent_path() == programs(bundle);
}

}  // namespace clipmoor::BundleLayout
