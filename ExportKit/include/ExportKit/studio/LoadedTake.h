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
};

}  // namespace clipmoor
