#pragma once
// Desktop entries (the .desktop files that name installed apps): the main group's values, the
// program line split into an argv array the way the Desktop Entry rules say (quotes and backslash
// escapes, no shell), and the lookup of an entry by its id in the XDG applications folders.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "DemoCore/documents/Flow.h"
#include "Identity/AppIdentity.h"

namespace clipmoor {

struct DesktopEntry {
    std::string type;  // "Application" for apps
    std::string name;  // the unlocalised Name
    std::string exec;  // the Exec line, string escapes already undone
    std::string icon;
    std::string windowClass;  // StartupWMClass: the WM_CLASS its windows carry, when it tells
    bool hidden = false;

    // The [Desktop Entry] group of the text; none when the text has no such group.
    static std::optional<DesktopEntry> parse(std::string_view text);
    // Reads and parses the file; none when it cannot be read or is no desktop entry.
    static std::optional<DesktopEntry> read(const std::filesystem::path& file);
};

// The Exec line as an argv array with the field codes expanded for a launch without files: %f %F
// %u %U and the deprecated codes vanish, %i gives "--icon <Icon>", %c the name, %k the entry's file,
// %% a percent sign. None when the line is malformed (an open quote, a field code inside quotes,
// an unknown field code) or holds no program.
std::optional<std::vector<std::string>> splitExec(std::string_view exec, const DesktopEntry& entry,
                                                  const std::string& location);

// The data folders, most important first: $XDG_DATA_HOME (or ~/.local/share), then each absolute
// one of $XDG_DATA_DIRS (or /usr/local/share:/usr/share).
std::vector<std::filesystem::path> dataFolders(const EnvironmentMap& environment);
// The data folders, each with "applications" added.
std::vector<std::filesystem::path> applicationFolders(const EnvironmentMap& environment);

// The file of the desktop entry with the id ("org.example.App", with or without ".desktop"; an
// entry in a subfolder "vendor/app.desktop" has the id "vendor-app"). The first folder holding it
// wins. None for an id that is not one safe file name.
std::optional<std::filesystem::path> findDesktopEntry(std::string_view id,
                                                      const std::vector<std::filesystem::path>& folders);

// The entry of an installed app by id, as findDesktopEntry finds it; none when that entry is hidden
// (a hidden entry is a deleted one: it masks the same id in the folders after it).
std::optional<std::filesystem::path> findInstalledEntry(std::string_view id,
                                                        const std::vector<std::filesystem::path>& folders);

// The desktop entry of a desktop-app target: its app_path when that names a .desktop file, else the
// installed entry of its bundle_id. None for other targets or when no readable entry is found.
std::optional<DesktopEntry> desktopEntryOf(const FlowTarget& target,
                                           const std::vector<std::filesystem::path>& folders);

}  // namespace clipmoor
