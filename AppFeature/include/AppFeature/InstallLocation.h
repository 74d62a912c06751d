#pragma once
// Where the running bundle lies, and the safe move into the Applications folder: the app can only
// update itself from a writable place.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "DemoCore/json/JSONCoding.h"
#include "Identity/AppIdentity.h"

namespace clipmoor {

enum class InstallLocation { ok, translocated, readOnlyVolume, needsAdmin };

namespace json {
template <>
struct EnumStrings<InstallLocation> {
    static constexpr std::array<std::pair<InstallLocation, std::string_view>, 4> values{{
        {InstallLocation::ok, "ok"},
        {InstallLocation::translocated, "translocated"},
        {InstallLocation::readOnlyVolume, "read_only_volume"},
        {InstallLocation::needsAdmin, "needs_admin"},
    }};
};
}  // namespace json

namespace InstallLocations {

std::string_view rawValue(InstallLocation location);
std::optional<InstallLocation> fromRawValue(std::string_view text);

// What classification asks of the file system.
struct FileSystem {
    // Whether the volume holding the path is mounted read-only; none when that cannot be read.
    std::function<std::optional<bool>(const std::filesystem::path&)> volumeIsReadOnly;
    std::function<bool(const std::filesystem::path&)> isWritable;
    // Moves the item to the user's trash; false when it could not.
    std::function<bool(const std::filesystem::path&)> trash;

    static FileSystem standard(const std::filesystem::path& home, const EnvironmentMap& environment);
};

InstallLocation classify(const std::filesystem::path& bundle, const FileSystem& files);

// Identity's `applicationsFolder` over this file system's writability test.
std::filesystem::path applicationsFolder(const EnvironmentMap& environment, const std::filesystem::path& home,
                                         const FileSystem& files);

// Copies the bundle to a hidden staging name in the destination, replaces any bundle of the same
// name there (trash, else delete) and renames the copy into place. Throws the file system's error.
std::filesystem::path moveToApplications(const std::filesystem::path& bundle,
                                         const std::filesystem::path& destination, const FileSystem& files);

}  // namespace InstallLocations
}  // namespace clipmoor
