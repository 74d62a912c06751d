#pragma once
// The take every media tool works on: the project that holds it, its event log and its folder. The
// folder is the one named by the log's own take id (a copied folder whose log names another take is
// refused when the take is loaded), so the render settings and the exports beside it are this take's.

#include <filesystem>
#include <string>

#include "DemoCore/documents/TakeLog.h"

namespace clipmoor {

struct LoadedTake {
    std::string project;
    TakeLog log;
    std::filesystem::path directory;

    // The raw recording named by the log.
    std::filesystem::path recording() const { return directory / log.video; }
    std::filesystem::path renderFile() const { return directory / "render.json"; }
    std::filesystem::path exportsDirectory() const { return directory / "exports"; }

    // Whether the folder lies in the take's own folder. The library is its user's alone: what is
    // written there is 0600 in folders of 0700, while an out_dir elsewhere follows the umask like any
    // program's output.
    bool holds(const std::filesystem::path& folder) const;
    // The permissions (as PendingFile takes them) of a file written into the folder.
    unsigned fileModeIn(const std::filesystem::path& folder) const;
    // Creates the output folder with those missing above it, by the same rule.
    void createOutputFolder(const std::filesystem::path& folder) const;
};

}  // namespace clipmoor
