/*
 * Picks the movie and the moment a library item's thumbnail is taken from. An exported movie with
 * "16x9" in its name wins; otherwise the item's own recording is used. An item whose folder cannot
 * be resolved gives an empty result.
 */
#include "AppModels/library/ThumbnailSource.h"

#include <algorithm>
#include <string>
#include <system_error>
#include <vector>

namespace clipmoor {
namespace {

bool isMovieName(const std::filesystem::path& name) {
    std::string extension = name.extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); });
    return extension == ".mp4" || extension == ".mov";
}

}  // namespace

ThumbnailSource thumbnailSource(const LibraryItem& item, const ProjectLibrary& library) {
    std::filesystem::path folder;
    try {
        folder = item.takeDirectory(library);
    } catch (const std::exception&) {
        return {};
    }
    std::vector<std::string> movies;
    std::error_code error;
    // A missing or unreadable folder sets `error` and ends the loop without throwing, leaving the
    // recording as the fallback.
    for (std::filesystem::directory_iterator it(folder / "exports", error), end; !error && it != end;
         it.increment(error)) {
        const std::filesystem::path name = it->path().filename();
        if (isMovieName(name))
            movies.push_back(name.string());
    }
    // Directory order is unspecified, so sorting keeps the choice the same between calls.
    std::sort(movies.begin(), movies.end());
    for (const auto& name : movies)
        if (name.find("16x9") != std::string::npos)
            return {folder / "exports" / name, 2500, true};
    const double afterFirstStep = (item.log.steps.empty() ? 0 : item.log.steps.front().tMs) + 900;
    // The cap keeps short recordings in range: a first step at 2000 ms in a 6000 ms recording
    // gives min(2900, 2000) = 2000.
    return {folder / item.log.video, std::min(afterFirstStep, item.log.durationMs / 3), false};
}

}  // namespace clipmoor
