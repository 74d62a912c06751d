/*
 * Classifies where an app bundle sits and can put a copy of it into an applications folder.
 * Questions about the disk (read-only volume, writable folder, trash) go through the callbacks in
 * FileSystem, and FileSystem::standard binds them to statvfs, access and the desktop's trash. The
 * copying itself uses std::filesystem directly, so its failures reach the caller as exceptions,
 * and the source bundle stays where it was.
 */
#include "AppFeature/InstallLocation.h"

#include <sys/statvfs.h>
#include <unistd.h>

#include <chrono>
#include <fstream>

#include "AppFeature/DiagnosticsLog.h"
#include "DemoCore/documents/ISO8601.h"
#include "Identity/ApplicationsFolder.h"

namespace clipmoor::InstallLocations {
namespace {

// A relative or empty XDG_DATA_HOME is ignored, as the XDG base directory rules ask: "data" gives
// home/.local/share, "/data" gives /data.
std::filesystem::path dataHome(const std::filesystem::path& home, const EnvironmentMap& environment) {
    if (auto it = environment.find("XDG_DATA_HOME"); it != environment.end()) {
        std::filesystem::path given(it->second);
        if (given.is_absolute())
            return given;
    }
    return home / ".local" / "share";
}

// The desktop's trash: the item moves to Trash/files under a free name, with its .trashinfo record.
bool moveToTrash(const std::filesystem::path& item, const std::filesystem::path& trash) {
    std::error_code error;
    std::filesystem::create_directories(trash / "files", error);
    std::filesystem::create_directories(trash / "info", error);
    const std::string base = item.filename().string();
    std::string name = base;
    // The name must be free in both folders because item and record share it. With Demo.app taken,
    // Demo.app.2 is tried, then Demo.app.3.
    for (int n = 2; std::filesystem::exists(trash / "files" / name, error) ||
                    std::filesystem::exists(trash / "info" / (name + ".trashinfo"), error);
         ++n)
        name = base + "." + std::to_string(n);
    {
        // The record is written before the item moves, so a failed write leaves the item
        // untouched.
        std::ofstream info(trash / "info" / (name + ".trashinfo"));
        std::string stamp = iso8601String(std::chrono::system_clock::now());
        // Cuts the stamp's last character, since a DeletionDate carries no zone suffix.
        stamp.pop_back();
        info << "[Trash Info]\nPath=" << std::filesystem::absolute(item).string()
             << "\nDeletionDate=" << stamp << "\n";
        if (!info)
            return false;
    }
    // A rename cannot cross file systems, so an item on another volume than the trash fails here.
    // Its record is then taken back, so that it does not describe an item that was not trashed.
    std::filesystem::rename(item, trash / "files" / name, error);
    if (error) {
        std::filesystem::remove(trash / "info" / (name + ".trashinfo"), error);
        return false;
    }
    return true;
}

}  // namespace

std::string_view rawValue(InstallLocation location) {
    return json::toString(location);
}

std::optional<InstallLocation> fromRawValue(std::string_view text) {
    return json::enumFromString<InstallLocation>(text);
}

FileSystem FileSystem::standard(const std::filesystem::path& home, const EnvironmentMap& environment) {
    // Worked out once and captured by value, so the callback does not depend on home or
    // environment staying alive.
    const std::filesystem::path trash = dataHome(home, environment) / "Trash";
    return FileSystem{
        [](const std::filesystem::path& path) -> std::optional<bool> {
            struct statvfs info {};
            // An empty answer means the volume could not be queried; classify treats that as not
            // read-only.
            if (::statvfs(path.c_str(), &info) != 0)
                return std::nullopt;
            return (info.f_flag & ST_RDONLY) != 0;
        },
        [](const std::filesystem::path& path) { return ::access(path.c_str(), W_OK) == 0; },
        [trash](const std::filesystem::path& path) { return moveToTrash(path, trash); },
    };
}

InstallLocation classify(const std::filesystem::path& bundle, const FileSystem& files) {
    if (bundle.string().find("/AppTranslocation/") != std::string::npos)
        return InstallLocation::translocated;
    if (files.volumeIsReadOnly(bundle).value_or(false))
        return InstallLocation::readOnlyVolume;
    // The parent folder is tested, not the bundle, because replacing /opt/Demo.app changes the
    // entries of /opt.
    return files.isWritable(bundle.parent_path()) ? InstallLocation::ok : InstallLocation::needsAdmin;
}

std::filesystem::path applicationsFolder(const EnvironmentMap& environment, const std::filesystem::path& home,
                                         const FileSystem& files) {
    return clipmoor::applicationsFolder(environment, home, files.isWritable);
}

std::filesystem::path moveToApplications(const std::filesystem::path& bundle,
                                         const std::filesystem::path& destination, const FileSystem& files) {
    std::filesystem::create_directories(destination);
    const std::filesystem::path name = bundle.filename();
    const std::filesystem::path target = destination / name;
    // Staging inside the destination keeps the last rename on one file system, and a half-finished
    // copy does not appear under the final name.
    const std::filesystem::path staging = destination / ("." + name.string() + ".moving");
    std::error_code ignored;
    // Clears what an interrupted earlier move may have left; a missing folder is no error.
    std::filesystem::remove_all(staging, ignored);
    std::filesystem::copy(
        bundle, staging,
        std::filesystem::copy_options::recursive | std::filesystem::copy_options::copy_symlinks);
    // symlink_status does not follow links, so a dangling link under the target name also counts
    // as existing.
    if (std::filesystem::exists(std::filesystem::symlink_status(target))) {
        // When the trash refuses the old copy, it is deleted for good, because the rename below
        // needs the name free.
        if (!files.trash(target))
            std::filesystem::remove_all(target);
    }
    std::filesystem::rename(staging, target);
    return target;
}

}  // namespace clipmoor::InstallLocations
