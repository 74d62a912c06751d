/*
 * Builds the settings from stored user defaults, starting from built-in values and replacing one
 * only when the stored value is usable. An unusable value does not stop the process: a rejected
 * LibraryRoot is recorded with its reason, while the others fall back without a note.
 */
#include "FlowEngine/StudioSettings.h"

#include <unistd.h>

#include <system_error>

namespace clipmoor {
namespace {

std::optional<std::filesystem::path> absoluteFolder(const UserDefaults& defaults, std::string_view key) {
    const std::optional<std::string> text = defaults.string(key);
    if (!text || text->empty())
        return std::nullopt;
    std::filesystem::path folder(*text);
    if (!folder.is_absolute())
        return std::nullopt;
    return folder;
}

bool writableFolder(const std::filesystem::path& folder) {
    // Adding an entry to a folder takes both write and search permission on it.
    return ::access(folder.c_str(), W_OK | X_OK) == 0;
}

// Why the folder cannot hold the library, or nothing when it can: an existing folder must be
// writable, a missing one must be creatable in its nearest existing ancestor.
std::optional<std::string> libraryProblem(const std::filesystem::path& folder) {
    if (!folder.is_absolute())
        return "it is not an absolute path";
    std::error_code error;
    // The overload with an error code reports a failed lookup through the status instead of
    // throwing.
    const std::filesystem::file_status status = std::filesystem::status(folder, error);
    if (std::filesystem::exists(status)) {
        if (!std::filesystem::is_directory(status))
            return "it is not a folder";
        if (!writableFolder(folder))
            return "it cannot be written";
        return std::nullopt;
    }
    std::filesystem::path ancestor = folder.parent_path();
    // Climbs to the nearest existing folder. For /Volumes/Media/Demos with only /Volumes present,
    // it stops at /Volumes. The root is its own parent, so the second test ends the loop there.
    while (!std::filesystem::exists(std::filesystem::status(ancestor, error)) &&
           ancestor != ancestor.parent_path())
        ancestor = ancestor.parent_path();
    if (!std::filesystem::is_directory(std::filesystem::status(ancestor, error)) || !writableFolder(ancestor))
        return "it cannot be created";
    return std::nullopt;
}

bool blank(const std::string& text) {
    return text.find_first_not_of(" \t\r\n") == std::string::npos;
}

}  // namespace

StudioSettings StudioSettings::fromDefaults(const UserDefaults& defaults, const AppIdentity& identity,
                                            const std::filesystem::path& home,
                                            const EnvironmentMap& environment) {
    StudioSettings settings;
    settings.libraryRoot = identity.moviesDirectory(home, environment);
    if (std::optional<std::string> chosen = defaults.string("LibraryRoot"); chosen && !chosen->empty()) {
        std::filesystem::path folder = std::filesystem::path(*chosen).lexically_normal();
        // A trailing slash survives normalisation as an empty file name, so /a/b/../c/ becomes
        // /a/c/ and then /a/c. The root is left as it is.
        if (!folder.has_filename() && folder != folder.root_path())
            folder = folder.parent_path();
        if (const std::optional<std::string> problem = libraryProblem(folder)) {
            // libraryRoot keeps the default set above. The chosen text is stored as the user wrote
            // it, not in its normalised form.
            settings.libraryRootNote = "LibraryRoot " + *chosen + " not used: " + *problem;
            settings.libraryRootPassedOver = true;
            settings.libraryRootChosen = *chosen;
            settings.libraryRootProblem = *problem;
        } else {
            settings.libraryRoot = folder;
            settings.libraryRootNote = "the LibraryRoot setting";
        }
    }
    // A relative path counts as unset. Unlike the library folder, this one is not checked for
    // being writable.
    settings.derivedDataRoot = absoluteFolder(defaults, "DerivedDataRoot")
                                   .value_or(identity.cachesDirectory(home, environment) / "DerivedData");
    // A prefix of only white space is ignored; any other is kept exactly, including spaces at its
    // ends.
    if (std::optional<std::string> prefix = defaults.string("DevicePrefix"); prefix && !blank(*prefix))
        settings.devicePrefix = *prefix;
    // The condition tests whether the value reads as a boolean, not whether it is true, so a
    // stored false is applied too.
    if (std::optional<JSONValue> motion = defaults.value("PointerMotion"); motion && motion->boolValue())
        settings.pointerMotion = *motion->boolValue();
    return settings;
}

}  // namespace clipmoor
