// Which Xcode bundles exist, whatever xcode-select says: tells a missing Xcode from one that is
// present but not selected, and names the one to switch to. Nothing inside the bundles is read.

#include <dirent.h>

#include <algorithm>
#include <memory>

#include "DemoCore/doctor/EnvironmentChecks.h"
#include "DemoCore/text/UnicodeText.h"

namespace clipmoor {
namespace {

struct DirectoryCloser {
    void operator()(DIR* directory) const { ::closedir(directory); }
};

}  // namespace

std::vector<std::string> EnvironmentChecks::xcodeApps(const std::string& folder) {
    std::vector<std::string> apps;
    // A path with a NUL byte names no folder (and would be cut short by the system call).
    if (folder.empty() || folder.find('\0') != std::string::npos)
        return apps;
    std::unique_ptr<DIR, DirectoryCloser> directory(::opendir(folder.c_str()));
    if (!directory)
        return apps;
    std::string base = folder.back() == '/' ? folder : folder + "/";
    while (const dirent* entry = ::readdir(directory.get())) {
        std::string_view name(entry->d_name);
        if (name.starts_with("Xcode") && name.ends_with(".app"))
            apps.push_back(base + std::string(name));
    }
    return apps;
}

std::vector<std::string> EnvironmentChecks::installedXcodes() const {
    std::vector<std::pair<std::string, std::string>> found;  // (normalised for ordering, path)
    for (const std::string& folder : applicationsFolders) {
        for (std::string& path : xcodeApps(folder))
            found.emplace_back(unicode::normalized(path), std::move(path));
    }
    std::stable_sort(found.begin(), found.end(), [](const auto& a, const auto& b) {
        bool aPreferred = a.second.ends_with("/Xcode.app");
        bool bPreferred = b.second.ends_with("/Xcode.app");
        if (aPreferred != bPreferred)
            return aPreferred;
        return a.first < b.first;
    });
    std::vector<std::string> paths;
    paths.reserve(found.size());
    for (auto& entry : found)
        paths.push_back(std::move(entry.second));
    return paths;
}

}  // namespace clipmoor
