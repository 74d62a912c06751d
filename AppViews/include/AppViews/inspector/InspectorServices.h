#pragma once
// App services the sound tab uses besides the editor model: the list of music tracks and a way to
// make a player for track previews. The app fills both; tests may leave them empty, and the tab then
// lists the built-in tracks without preview buttons.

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
