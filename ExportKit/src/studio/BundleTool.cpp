/*
 * Connects MediaStudio to the bundle code by forwarding each call to ExportBundle or BundleReadme,
 * adding only the take's title, the export environment and the still pipeline.
 */
#include "ExportKit/studio/BundleReadme.h"
#include "ExportKit/studio/ExportBundle.h"
#include "ExportKit/studio/MediaStudio.h"

namespace clipmoor {

namespace fs = std::filesystem;

std::vector<std::string> MediaStudio::bundleVideoPresets(const std::string& bundle, const TakeLog& log) {
    return ExportBundle::videoPresets(bundle, log);
}

std::string MediaStudio::bundleFolderName(const std::string& bundle) {
    return ExportBundle::folderName(bundle);
}

fs::path MediaStudio::writeReadme(const LoadedTake& take, const std::vector<ExportedFile>& videos,
                                  const std::vector<StillFile>& stills, const fs::path& folder) {
    return BundleReadme::write(take.log.title, videos, stills, folder);
}

JSONValue MediaStudio::exportBundle(const ExportArgs& args, const LoadedTake& take) {
    // A named local keeps the environment alive for the whole run, whether or not ExportBundle
    // holds just a reference to it.
    const ExportEnvironment exports = exportEnvironment();
    return ExportBundle(exports, stills_).run(args, take);
}

}  // namespace clipmoor
