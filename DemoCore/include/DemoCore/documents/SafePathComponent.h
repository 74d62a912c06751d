#pragma once
// Ids that become file or folder names (project slugs, take ids, flow names, a log's video name)
// must each be one path component, so that no outside text can point a path elsewhere.

#include <filesystem>
#include <string_view>

namespace clipmoor {

// Non-empty, at most 255 bytes, not "." or "..", no "/" and no NUL.
bool isSafePathComponent(std::string_view name);

// Throws ToolError "bad_request" naming `what` (for example "take id") when the name is not safe.
void requireSafePathComponent(std::string_view name, std::string_view what);

// base / name, after requireSafePathComponent.
std::filesystem::path appendingComponent(const std::filesystem::path& base, std::string_view name,
                                         std::string_view what);

}  // namespace clipmoor
