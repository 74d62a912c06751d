/*
 * Lists the apps that own windows on an X11 desktop and ties each one to the desktop entry it was
 * installed with. The window list yields process ids, and /proc turns each id into a command name
 * and an executable path. DesktopEntryIds then looks for the entry, first through the file the
 * launcher left in the process's environment, then through a map from executables to entry ids.
 * That map is filled on the first lookup that needs it and kept as long as the object lives. What
 * cannot be found out stays empty in the result, and the app is still listed.
 */
#include "MacDriver/MacWorkspace.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>

#include "DemoCore/process/Shell.h"
#include "Identity/AppIdentity.h"
#include "MacDriver/DesktopEntry.h"
#include "internal/platform/linux/WindowTypes.h"

namespace clipmoor {
namespace {

// The kernel cuts this name to 15 characters, so a longer program name comes back shortened. A
// process that has ended has no such file and gives none.
std::optional<std::string> commandName(std::int32_t pid) {
    std::ifstream stream("/proc/" + std::to_string(pid) + "/comm");
    std::string name;
    if (!std::getline(stream, name) || name.empty())
        return std::nullopt;
    return name;
}

// Reads the link without following it further. Reading fails for a process that has ended or that
// we may not inspect, and the error code keeps that from throwing.
std::optional<std::string> executable(std::int32_t pid) {
    std::error_code error;
    const std::filesystem::path path =
        std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/exe", error);
    if (error || path.empty())
        return std::nullopt;
    return path.string();
}

// A variable of the process's environment (readable for our own user's processes only).
std::optional<std::string> environmentVariable(std::int32_t pid, std::string_view name) {
    std::ifstream stream("/proc/" + std::to_string(pid) + "/environ", std::ios::binary);
    // The "=" belongs to the prefix so that a variable whose name merely begins with the wanted
    // one does not match. Entries in environ are separated by NUL bytes, hence the delimiter
    // below.
    const std::string prefix = std::string(name) + "=";
    for (std::string entry; std::getline(stream, entry, '\0');) {
        if (entry.starts_with(prefix))
            return entry.substr(prefix.size());
    }
    return std::nullopt;
}

// Both the keys of the index and the paths looked up in it pass through here, so a symlinked
// program and its target meet under one key. A path that cannot be resolved is used as it stands.
std::string canonical(const std::string& path) {
    std::error_code error;
    std::filesystem::path resolved = std::filesystem::canonical(path, error);
    return error ? path : resolved.string();
}

}  // namespace

// Derives the id from the file's place below an applications folder: kde/foo.desktop inside the
// folder becomes kde-foo. The first folder that contains the file decides, and later folders are
// not tried after a refusal.
std::optional<std::string> DesktopEntryIds::idOfFile(const std::filesystem::path& file) const {
    for (const std::filesystem::path& folder : folders_) {
        std::error_code error;
        const std::filesystem::path relative = std::filesystem::relative(file, folder, error);
        // A relative path that starts with ".." leads out of this folder, so the file belongs to
        // another one.
        if (error || relative.empty() || *relative.begin() == "..")
            continue;
        std::string id = relative.string();
        if (!id.ends_with(".desktop"))
            return std::nullopt;
        // Cuts off ".desktop", which is 8 characters long.
        id.resize(id.size() - 8);
        std::replace(id.begin(), id.end(), '/', '-');
        // Only an id that leads back to this very file (not masked, not shadowed by an earlier folder).
        const std::optional<std::filesystem::path> found = findInstalledEntry(id, folders_);
        std::error_code same;
        if (found && std::filesystem::equivalent(*found, file, same) && !same)
            return id;
        return std::nullopt;
    }
    return std::nullopt;
}

// Maps each launchable program to the id of one entry. Folders are taken in the order of folders_,
// so an entry in an earlier folder takes precedence over a later one for the same program.
void DesktopEntryIds::index() {
    indexed_ = true;
    for (const std::filesystem::path& folder : folders_) {
        std::error_code error;
        std::vector<std::filesystem::path> files;
        std::filesystem::recursive_directory_iterator it(
            folder, std::filesystem::directory_options::skip_permission_denied, error);
        for (; !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
            // Depth 0 is the folder's own content. Files are collected down to depth 4; what lies
            // at depth 5 is neither collected nor entered, which bounds the walk.
            if (it.depth() > 4)
                it.disable_recursion_pending();
            else if (it->path().extension() == ".desktop" && it->is_regular_file(error))
                files.push_back(it->path());
        }
        // Directory order is unspecified. Sorting makes the same entry win each time when several
        // in one folder start the same program.
        std::sort(files.begin(), files.end());
        for (const std::filesystem::path& file : files) {
            const std::optional<DesktopEntry> entry = DesktopEntry::read(file);
            if (!entry || entry->hidden || (!entry->type.empty() && entry->type != "Application"))
                continue;
            const std::optional<std::vector<std::string>> argv =
                splitExec(entry->exec, *entry, file.string());
            if (!argv)
                continue;
            const std::string& program = argv->front();
            std::optional<std::string> path;
            // An absolute path is taken as written and a bare name is searched for. A relative
            // path containing a slash has no known base, so its entry is skipped.
            if (program.front() == '/')
                path = program;
            else if (program.find('/') == std::string::npos)
                path = Shell::find(program, {});
            if (!path)
                continue;
            const std::string key = canonical(*path);
            // The first entry keeps the program. The key is taken only once an id was found, so an
            // entry without a valid id leaves room for a later one.
            if (byExecutable_.contains(key))
                continue;
            if (std::optional<std::string> id = idOfFile(file))
                byExecutable_.emplace(key, *id);
        }
    }
}

std::optional<std::string> DesktopEntryIds::of(std::int32_t pid) {
    // What the launcher said it started: exact even when several entries share a program.
    if (std::optional<std::string> file = environmentVariable(pid, "GIO_LAUNCHED_DESKTOP_FILE")) {
        if (std::optional<std::string> id = idOfFile(*file))
            return id;
    }
    const std::optional<std::string> path = executable(pid);
    if (!path)
        return std::nullopt;
    if (!indexed_)
        index();
    if (auto found = byExecutable_.find(canonical(*path)); found != byExecutable_.end())
        return found->second;
    return std::nullopt;
}

// The entry lookup lives for this one call, so newly installed entries are seen by the next call.
// A desktop that cannot be reached gives an empty list, not an error.
std::vector<RunningApp> MacWorkspace::runningApps() {
    try {
        DesktopEntryIds entries(applicationFolders(processEnvironment()));
        return runningApps(*connectX11(), isAppWindow, &entries);
    } catch (const DesktopError&) {
        return {};
    }
}

std::vector<RunningApp> MacWorkspace::runningApps(DesktopConnection& desktop,
                                                  const std::function<bool(WindowId)>& isNormal,
                                                  DesktopEntryIds* entries) {
    std::vector<RunningApp> apps;
    std::set<std::int32_t> seen;
    for (const DesktopWindow& window : desktop.clientWindows()) {
        // The insert into seen must stay last: a window rejected by an earlier test must not use
        // up its process id. If process 42 has a popup first and a normal window second, the
        // second one still lists it.
        if (!window.pid || window.overrideRedirect || !(window.viewable || window.hidden) ||
            (isNormal && !isNormal(window.id)) || !seen.insert(*window.pid).second)
            continue;
        apps.push_back(RunningApp{commandName(*window.pid), entries ? entries->of(*window.pid) : std::nullopt,
                                  executable(*window.pid)});
    }
    return apps;
}

JSONValue MacWorkspace::runningAppsJSON(const std::vector<RunningApp>& apps) {
    JSONValue::Array list;
    for (const RunningApp& app : apps) {
        list.push_back(JSONValue::object({{"name", JSONValue(app.name)},
                                          {"bundle_id", JSONValue(app.bundleId)},
                                          {"path", JSONValue(app.path)}}));
    }
    return JSONValue(std::move(list));
}

}  // namespace clipmoor
