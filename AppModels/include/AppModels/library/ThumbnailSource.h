#pragma once
// Which video and which moment a take card's frame comes from: the take's exported 16:9 video when
// there is one (it already shows the finished look), else the raw recording shortly after the
// first step.

#include <filesystem>

#include "AppModels/library/LibraryItem.h"
#include "DemoCore/documents/ProjectLibrary.h"

namespace clipmoor {

struct ThumbnailSource {
    std::filesystem::path video;
    double atMs = 0;
    // The video is an export: its frame carries the take's background and frame already.
    bool styled = false;

    bool operator==(const ThumbnailSource&) const = default;
};

// Lists the take's exports folder: call it off the main thread. Never throws.
ThumbnailSource thumbnailSource(const LibraryItem& item, const ProjectLibrary& library);

}  // namespace clipmoor
