#pragma once
// The folder Clipmoor is installed in to keep itself up to date, and the bundle path the doctor's
// rows of both programs expect there. The app and clipmoor-mcp judge it with the same rule, so
// their rows agree.

#include <filesystem>
#include <functional>

#include "Identity/AppIdentity.h"

namespace clipmoor {

// CLIPMOOR_APPLICATIONS_DIR unchanged when set and not empty; else /Applications when writable;
// else ~/Applications (on Linux desktops the usual home of self-contained apps).
std::filesystem::path applicationsFolder(const EnvironmentMap& environment, const std::filesystem::path& home,
                                         const std::function<bool(const std::filesystem::path&)>& isWritable);

// <folder>/Clipmoor.app.
std::filesystem::path installedBundle(const std::filesystem::path& folder);

// Whether `path` is `folder` or lies under it, compared by whole components after lexical
// normalisation ("/Applications-Old/x" does not lie inside "/Applications").
bool liesInside(const std::filesystem::path& path, const std::filesystem::path& folder);

}  // namespace clipmoor
