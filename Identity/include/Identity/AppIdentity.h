#pragma once
// Which build of the app a process belongs to (release or development), and the per-user folders
// derived from it, so that the two builds installed side by side never share a socket, a library,
// caches or report files.
//
// Bundles keep their macOS layout on Linux: X.app/Contents/Info.plist (XML or binary property list)
// and X.app/Contents/MacOS/<executable>.
//
// Per-user folders follow XDG. Each folder operation takes the home folder and the environment
// explicitly, so callers (and tests) decide both:
//
//   macOS folder                                 here
//   ~/Library/Application Support/<display name> $XDG_DATA_HOME/<display name>   (~/.local/share)
//   ~/Movies/<display name>                      <videos folder>/<display name>
//   ~/Library/Caches/<display name>              $XDG_CACHE_HOME/<display name>  (~/.cache)
//   ~/Library/Caches/<bundle id>                 $XDG_CACHE_HOME/<bundle id>
//
// An XDG base variable counts only when it holds an absolute path; otherwise its default under the
// home folder applies. The videos folder is XDG_VIDEOS_DIR of the user's user-dirs.dirs
// ($XDG_CONFIG_HOME, default ~/.config) when that file sets it, else ~/Videos; "$HOME" in the file
// stands for the given home folder. Reading that small file is the only disk access of the folder
// operations; nothing is ever created.

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

namespace clipmoor {

// Environment variables by name.
using EnvironmentMap = std::map<std::string, std::string, std::less<>>;

// The environment of this process (the first entry wins when a name repeats).
EnvironmentMap processEnvironment();

// The user's home folder: $HOME when set and not empty, else the password database's entry.
std::filesystem::path homeDirectory(const EnvironmentMap& environment);

struct AppIdentity {
    std::string bundleID;
    std::string displayName;
    bool isDev = false;

    // The release identity for exactly the release bundle identifier (case-sensitive), the
    // development identity for any other text and for none. The given text is never kept.
    explicit AppIdentity(std::optional<std::string_view> bundleID);

    static AppIdentity release();
    static AppIdentity development();

    // The identity of this process, resolved on first use (from any thread, exactly once) and then
    // fixed for the life of the process. Its inputs on Linux:
    //  - the main bundle: the .app whose Contents/MacOS folder holds the running image
    //    (/proc/self/exe), with that bundle's identifier; a process started from anywhere else has
    //    no app bundle as its main bundle (the folder is the image's own folder, no identifier), so
    //    the main-bundle step decides only for a program run from inside a .app;
    //  - the executable path: the first entry of /proc/self/cmdline, i.e. argv[0] as started
    //    (C++ keeps no global argv), or "clipmoor" when the process has no arguments at all;
    //  - processEnvironment().
    static const AppIdentity& current();

    // The resolution of `current()` from given inputs, tried in this order:
    //  1. the executable is made absolute against the current folder and its symbolic links resolved;
    //  2. a main bundle folder named *.app decides by its identifier (none: development);
    //  3. a non-empty CLIPMOOR_APP names an app bundle that decides by its identifier (unreadable:
    //     development);
    //  4. a .app enclosing the resolved executable decides by its identifier;
    //  5. otherwise the release identity.
    static AppIdentity resolve(const std::filesystem::path& bundleURL,
                               const std::optional<std::string>& bundleID,
                               const std::filesystem::path& executable, const EnvironmentMap& environment);

    // The folder three levels above the executable (X.app for X.app/Contents/MacOS/tool) when its
    // name extension is exactly "app"; none otherwise.
    static std::optional<std::filesystem::path> enclosingAppBundle(const std::filesystem::path& executable);

    // CFBundleIdentifier of the bundle's Contents/Info.plist; none when the file cannot be read, is
    // not a property list, is not a dictionary at the top, or lacks the key as text. Never fails.
    static std::optional<std::string> bundleIdentifier(const std::filesystem::path& appBundle);

    // "<display name> (<bundle id>)".
    std::string description() const;

    // Folder operations: compose paths only (see the mapping above).
    std::filesystem::path supportDirectory(const std::filesystem::path& home,
                                           const EnvironmentMap& environment) const;
    std::filesystem::path socketURL(const std::filesystem::path& home,
                                    const EnvironmentMap& environment) const;
    std::filesystem::path moviesDirectory(const std::filesystem::path& home,
                                          const EnvironmentMap& environment) const;
    std::filesystem::path cachesDirectory(const std::filesystem::path& home,
                                          const EnvironmentMap& environment) const;
    // The only folder named after the bundle identifier rather than the display name.
    std::filesystem::path bundleCachesDirectory(const std::filesystem::path& home,
                                                const EnvironmentMap& environment) const;

    friend bool operator==(const AppIdentity&, const AppIdentity&) = default;

  private:
    AppIdentity(std::string bundleID, std::string displayName, bool isDev);
};

std::ostream& operator<<(std::ostream& out, const AppIdentity& identity);

// The main bundle of a program whose running image is `image`: the .app when the image lies in its
// Contents/MacOS folder, else the image's own folder without an identifier.
struct MainBundle {
    std::filesystem::path folder;
    std::optional<std::string> bundleID;

    static MainBundle ofImage(const std::filesystem::path& image);
    // The main bundle of this process (its image is /proc/self/exe).
    static MainBundle current();
};

}  // namespace clipmoor
