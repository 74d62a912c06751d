// The per-user folders on Linux, mapped to the XDG base and user directories.

#include <sstream>
#include <string_view>

#include "DemoCore/documents/AtomicFile.h"
#include "Identity/AppIdentity.h"

namespace clipmoor {

namespace {

namespace fs = std::filesystem;

// An XDG base variable counts only when it holds an absolute path.
fs::path baseDirectory(const EnvironmentMap& environment, std::string_view name, fs::path fallback) {
    if (auto value = environment.find(name); value != environment.end()) {
        fs::path folder(value->second);
        if (folder.is_absolute()) {
            return folder;
        }
    }
    return fallback;
}

fs::path dataHome(const fs::path& home, const EnvironmentMap& environment) {
    return baseDirectory(environment, "XDG_DATA_HOME", home / ".local" / "share");
}

fs::path cacheHome(const fs::path& home, const EnvironmentMap& environment) {
    return baseDirectory(environment, "XDG_CACHE_HOME", home / ".cache");
}

fs::path configHome(const fs::path& home, const EnvironmentMap& environment) {
    return baseDirectory(environment, "XDG_CONFIG_HOME", home / ".config");
}

// One line of user-dirs.dirs: XDG_VIDEOS_DIR="$HOME/Videos" or XDG_VIDEOS_DIR="/absolute/path", in
// shell double quotes (a backslash takes the next character literally). Other lines give none.
std::optional<fs::path> videosEntry(std::string_view line, const fs::path& home) {
    auto skipBlanks = [&line] {
        while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) {
            line.remove_prefix(1);
        }
    };
    skipBlanks();
    constexpr std::string_view key = "XDG_VIDEOS_DIR";
    if (!line.starts_with(key)) {
        return std::nullopt;
    }
    line.remove_prefix(key.size());
    skipBlanks();
    if (!line.starts_with('=')) {
        return std::nullopt;
    }
    line.remove_prefix(1);
    skipBlanks();
    if (!line.starts_with('"')) {
        return std::nullopt;
    }
    line.remove_prefix(1);
    std::string value;
    bool closed = false;
    while (!line.empty()) {
        char c = line.front();
        line.remove_prefix(1);
        if (c == '"') {
            closed = true;
            break;
        }
        if (c == '\\' && !line.empty()) {
            c = line.front();
            line.remove_prefix(1);
        }
        value.push_back(c);
    }
    if (!closed) {
        return std::nullopt;
    }
    constexpr std::string_view homeVariable = "$HOME";
    if (value == homeVariable) {
        return home;
    }
    if (value.starts_with(homeVariable) && value[homeVariable.size()] == '/') {
        return home / fs::path(value.substr(homeVariable.size() + 1));
    }
    if (value.starts_with('/')) {
        return fs::path(value);
    }
    return std::nullopt;
}

fs::path videosDirectory(const fs::path& home, const EnvironmentMap& environment) {
    // A regular file of a sensible size only: a FIFO in its place would hang the app's start.
    std::istringstream in(
        readRegularFile(configHome(home, environment) / "user-dirs.dirs", 1024 * 1024).value_or(""));
    std::optional<fs::path> videos;
    // The file is read as the shell would source it: the last assignment wins.
    for (std::string line; std::getline(in, line);) {
        if (auto entry = videosEntry(line, home)) {
            videos = std::move(entry);
        }
    }
    return videos.value_or(home / "Videos");
}

}  // namespace

fs::path AppIdentity::supportDirectory(const fs::path& home, const EnvironmentMap& environment) const {
    return dataHome(home, environment) / displayName;
}

fs::path AppIdentity::socketURL(const fs::path& home, const EnvironmentMap& environment) const {
    return supportDirectory(home, environment) / "ipc.sock";
}

fs::path AppIdentity::moviesDirectory(const fs::path& home, const EnvironmentMap& environment) const {
    return videosDirectory(home, environment) / displayName;
}

fs::path AppIdentity::cachesDirectory(const fs::path& home, const EnvironmentMap& environment) const {
    return cacheHome(home, environment) / displayName;
}

fs::path AppIdentity::bundleCachesDirectory(const fs::path& home, const EnvironmentMap& environment) const {
    return cacheHome(home, environment) / bundleID;
}

}  // namespace clipmoor
