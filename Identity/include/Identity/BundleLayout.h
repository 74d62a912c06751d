#pragma once
// The one place that knows the inside of an app bundle, kept in its macOS shape on Linux:
// X.app/Contents/Info.plist, Contents/MacOS/<programs>, Contents/Helpers/<helpers> and
// Contents/Resources.

#include <filesystem>
#include <string_view>

namespace clipmoor::BundleLayout {

// The programs of the Clipmoor bundle.
inline constexpr std::string_view appProgram = "Clipmoor";
inline constexpr std::string_view mcpProgram = "clipmoor-mcp";

std::filesystem::path contents(const std::filesystem::path& bundle);
std::filesystem::path infoPlist(const std::filesystem::path& bundle);
// Contents/MacOS, and a program in it.
std::filesystem::path programs(const std::filesystem::path& bundle);
std::filesystem::path program(const std::filesystem::path& bundle, std::string_view name);
// Contents/Helpers/<name>.
std::filesystem::path helper(const std::filesystem::path& bundle, std::string_view name);
std::filesystem::path resources(const std::filesystem::path& bundle);

// Contents/MacOS/Clipmoor and Contents/MacOS/clipmoor-mcp.
std::filesystem::path appExecutable(const std::filesystem::path& bundle);
std::filesystem::path mcpExecutable(const std::filesystem::path& bundle);

// Whether `executable` sits at <bundle>/Contents/MacOS/<name>.
bool isProgramOf(const std::filesystem::path& executable, const std::filesystem::path& bundle);

}  // namespace clipmoor::BundleLayout
