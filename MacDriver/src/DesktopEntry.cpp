/*
 * Finds the desktop entry a flow target names, reads it, and splits its Exec line into program
 * arguments. An app path ending in .desktop is read directly; a bundle id is searched for in the
 * application folders, in the order the environment gives them. Escapes are undone in two stages:
 * parsing removes the general string escapes, and the later split handles quotes and field codes.
 * Failures come back as an empty optional, without a reason.
 */
#include "MacDriver/DesktopEntry.h"

#include <fstream>
#include <sstream>
#include <system_error>

#include "DemoCore/documents/SafePathComponent.h"

namespace clipmoor {
namespace {

// A carriage return is stripped at the end only, which lets files with CRLF line ends parse the
// same way.
std::string_view trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
        text.remove_suffix(1);
    return text;
}

// The string escapes of a value: \s \n \t \r \\.
std::string unescaped(std::string_view value) {
    std::string out;
    for (std::size_t i = 0; i < value.size(); ++i) {
        // A backslash that ends the value has nothing to escape and is kept as it is.
        if (value[i] != '\\' || i + 1 == value.size()) {
            out += value[i];
            continue;
        }
        switch (value[++i]) {
            case 's':
                out += ' ';
                break;
            case 'n':
                out += '\n';
                break;
            case 't':
                out += '\t';
                break;
            case 'r':
                out += '\r';
                break;
            case '\\':
                out += '\\';
                break;
            default:  // not a string escape: kept for the Exec quoting rules
                out += '\\';
                out += value[i];
        }
    }
    return out;
}

}  // namespace

// Reads the first [Desktop Entry] group and nothing outside it. A text without that group gives
// nothing, while a group with missing keys still gives an entry with those fields empty.
std::optional<DesktopEntry> DesktopEntry::parse(std::string_view text) {
    DesktopEntry entry;
    bool inMain = false, sawMain = false;
    while (!text.empty()) {
        // The last line may lack a line break: find then gives npos, and both min calls hold the
        // cut to the text's length.
        const std::size_t end = std::min(text.find('\n'), text.size());
        const std::string_view line = trimmed(text.substr(0, end));
        text.remove_prefix(std::min(end + 1, text.size()));
        if (line.empty() || line.front() == '#')
            continue;
        if (line.front() == '[') {
            if (sawMain && inMain)
                break;  // the main group ended; later groups (actions) are not ours
            inMain = line == "[Desktop Entry]";
            sawMain = sawMain || inMain;
            continue;
        }
        if (!inMain)
            continue;
        const std::size_t equals = line.find('=');
        if (equals == std::string_view::npos)
            continue;
        const std::string_view key = trimmed(line.substr(0, equals));
        const std::string value = unescaped(trimmed(line.substr(equals + 1)));
        // The first value of a key counts; localised keys ("Name[de]") differ by name and are skipped.
        if (key == "Type" && entry.type.empty())
            entry.type = value;
        else if (key == "Name" && entry.name.empty())
            entry.name = value;
        else if (key == "Exec" && entry.exec.empty())
            entry.exec = value;
        else if (key == "Icon" && entry.icon.empty())
            entry.icon = value;
        else if (key == "StartupWMClass" && entry.windowClass.empty())
            entry.windowClass = value;
        else if (key == "Hidden")
            entry.hidden = value == "true";
    }
    if (!sawMain)
        return std::nullopt;
    return entry;
}

// Empty when the file cannot be opened, when reading breaks off, or when parse finds no main
// group.
std::optional<DesktopEntry> DesktopEntry::read(const std::filesystem::path& file) {
    std::ifstream stream(file, std::ios::binary);
    if (!stream)
        return std::nullopt;
    std::ostringstream text;
    text << stream.rdbuf();
    if (stream.bad())
        return std::nullopt;
    return parse(text.str());
}

// Expects a value already through unescaped(). For `app --title="a b" %U` it gives "app" and
// "--title=a b": quotes may begin inside an argument, and %U adds nothing. An open quote, a lone %
// at the end, an unknown code or an empty program name fails the whole line, so no partial command
// is returned.
std::optional<std::vector<std::string>> splitExec(std::string_view exec, const DesktopEntry& entry,
                                                  const std::string& location) {
    std::vector<std::string> arguments;
    std::string current;
    bool inArgument = false;  // an argument has begun (a pair of quotes makes an empty one)
    for (std::size_t i = 0; i < exec.size(); ++i) {
        const char c = exec[i];
        if (c == ' ' || c == '\t' || c == '\n') {
            // Tested by the flag, not by the text, so that "" passes an empty argument while
            // repeated spaces pass none.
            if (inArgument)
                arguments.push_back(std::move(current));
            // Also brings the string back to a known state after the move.
            current.clear();
            inArgument = false;
        } else if (c == '"') {
            inArgument = true;
            bool closed = false;
            for (++i; i < exec.size(); ++i) {
                if (exec[i] == '"') {
                    closed = true;
                    break;
                }
                // Inside quotes a backslash escapes only a quote, backtick, dollar sign or
                // backslash; before another character it stays in the argument.
                if (exec[i] == '\\' && i + 1 < exec.size() &&
                    std::string_view("\"`$\\").find(exec[i + 1]) != std::string_view::npos) {
                    current += exec[++i];
                } else if (exec[i] == '%') {
                    return std::nullopt;  // field codes may not stand inside quotes
                } else {
                    current += exec[i];
                }
            }
            if (!closed)
                return std::nullopt;
        } else if (c == '%') {
            if (i + 1 == exec.size())
                return std::nullopt;
            const char code = exec[++i];
            switch (code) {
                case '%':
                    current += '%';
                    inArgument = true;
                    break;
                case 'f':
                case 'F':
                case 'u':
                case 'U':
                case 'd':
                case 'D':
                case 'n':
                case 'N':
                case 'v':
                case 'm':
                    // The flag is left alone, so a code standing by itself does not leave an empty
                    // argument behind.
                    break;  // no files to pass; deprecated codes are dropped
                case 'i':
                    // Becomes two arguments: with the icon "clip", `app %i` gives "app", "--icon",
                    // "clip". Text already begun is closed off first, and the icon stays open so
                    // that characters right after the code join it. Without an icon the code
                    // vanishes.
                    if (!entry.icon.empty()) {
                        if (inArgument)
                            arguments.push_back(std::move(current));
                        arguments.emplace_back("--icon");
                        current = entry.icon;
                        inArgument = true;
                    }
                    break;
                case 'c':
                    current += entry.name;
                    inArgument = true;
                    break;
                case 'k':
                    current += location;
                    inArgument = true;
                    break;
                default:
                    return std::nullopt;
            }
        } else {
            current += c;
            inArgument = true;
        }
    }
    if (inArgument)
        arguments.push_back(std::move(current));
    // The first argument is the program to run, so a line that starts with "" is refused.
    if (arguments.empty() || arguments.front().empty())
        return std::nullopt;
    return arguments;
}

// The user's folder comes first, then the system ones; findDesktopEntry stops at its first hit, so
// this order lets a user's entry replace an installed one. A variable set to nothing counts as
// unset. Without XDG_DATA_HOME and HOME the list holds system folders only.
std::vector<std::filesystem::path> dataFolders(const EnvironmentMap& environment) {
    auto variable = [&](const char* name) {
        auto found = environment.find(name);
        return found == environment.end() ? std::string() : found->second;
    };
    std::vector<std::filesystem::path> folders;
    std::string home = variable("XDG_DATA_HOME");
    if (home.empty() && !variable("HOME").empty())
        home = variable("HOME") + "/.local/share";
    if (!home.empty())
        folders.emplace_back(home);
    std::string dirs = variable("XDG_DATA_DIRS");
    if (dirs.empty())
        dirs = "/usr/local/share:/usr/share";
    std::stringstream stream(dirs);
    for (std::string dir; std::getline(stream, dir, ':');) {
        // Relative entries are invalid by the rules and would depend on our working folder.
        if (!dir.empty() && dir.front() == '/')
            folders.emplace_back(dir);
    }
    return folders;
}

std::vector<std::filesystem::path> applicationFolders(const EnvironmentMap& environment) {
    std::vector<std::filesystem::path> folders = dataFolders(environment);
    for (std::filesystem::path& folder : folders)
        folder /= "applications";
    return folders;
}

// Accepts an id with or without its ".desktop" ending. Within a folder the direct file is tried
// before the subfolders, and both before the next folder.
std::optional<std::filesystem::path> findDesktopEntry(std::string_view id,
                                                      const std::vector<std::filesystem::path>& folders) {
    std::string name(id);
    if (!name.ends_with(".desktop"))
        name += ".desktop";
    // The name becomes part of a path below, so one that isSafePathComponent refuses ends the
    // search before the disk is touched.
    if (!isSafePathComponent(name))
        return std::nullopt;
    for (const std::filesystem::path& folder : folders) {
        std::error_code error;
        if (std::filesystem::is_regular_file(folder / name, error))
            return folder / name;
        // Entries in subfolders: their id joins the folders with "-".
        std::filesystem::recursive_directory_iterator it(
            folder, std::filesystem::directory_options::skip_permission_denied, error);
        // A folder that does not exist sets `error` when the iterator is made, which skips the
        // loop and moves on to the next folder.
        for (; !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
            // Bounds the walk: files at depths 1 to 4 are compared, and deeper ones are passed
            // over.
            if (it.depth() > 4) {
                it.disable_recursion_pending();
                continue;
            }
            // Depth 0 is the folder itself, already covered by the direct lookup above.
            if (!it->is_regular_file(error) || it.depth() == 0)
                continue;
            std::string relative = std::filesystem::relative(it->path(), folder, error).string();
            // A file at "kde/viewer.desktop" is compared as "kde-viewer.desktop".
            std::replace(relative.begin(), relative.end(), '/', '-');
            if (relative == name)
                return it->path();
        }
    }
    return std::nullopt;
}

std::optional<std::filesystem::path> findInstalledEntry(std::string_view id,
                                                        const std::vector<std::filesystem::path>& folders) {
    std::optional<std::filesystem::path> file = findDesktopEntry(id, folders);
    if (!file)
        return std::nullopt;
    const std::optional<DesktopEntry> entry = DesktopEntry::read(*file);
    // A hidden entry ends the search instead of passing it to the next folder, so a user's hidden
    // copy also masks the system's. A file that cannot be parsed is still returned here.
    if (entry && entry->hidden)
        return std::nullopt;
    return file;
}

// An app path to a .desktop file takes precedence over the bundle id and is read without regard to
// its hidden flag. An app path of another kind is ignored in favour of the id.
std::optional<DesktopEntry> desktopEntryOf(const FlowTarget& target,
                                           const std::vector<std::filesystem::path>& folders) {
    if (target.kind != TargetKind::macos)
        return std::nullopt;
    if (target.appPath && target.appPath->ends_with(".desktop"))
        return DesktopEntry::read(*target.appPath);
    if (!target.bundleId)
        return std::nullopt;
    const std::optional<std::filesystem::path> file = findInstalledEntry(*target.bundleId, folders);
    if (!file)
        return std::nullopt;
    return DesktopEntry::read(*file);
}

}  // namespace clipmoor
