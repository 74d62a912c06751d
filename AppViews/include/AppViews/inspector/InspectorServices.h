#pragma once
// What the inspector's tabs need of the app beyond the editor model: the sound tab's music catalogue
// and the previewer it plays catalogue tracks with. Filled by the composition root; a tab works
// without them (the built-in catalogue, no previews).

#include <functional>
#include <memory>
#include <vector>

#include "AppModels/sound/TrackPreviewer.h"
#include "Soundtrack/MusicCatalog.h"

namespace clipmoor {

struct InspectorServices {
    // The tracks the music list offers; none: the built-in catalogue.
    const std::vector<MusicTrack>* catalogue = nullptr;
    // A previewer for one sound tab, made when the tab is built and dropped with it; none: the
    // tracks have no preview button.
    std::function<std::unique_ptr<TrackPreviewer>()> makePreviewer;
};

}  // namespace clipmoor
