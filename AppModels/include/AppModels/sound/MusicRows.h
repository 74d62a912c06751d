#pragma once
// What the sound tab's music list shows: each catalogue track's detail line and which row carries
// the check mark for the take's render document.

#include <optional>
#include <string>

#include "DemoCore/documents/RenderDocument.h"
#include "Soundtrack/MusicCatalog.h"

namespace clipmoor {

// The first two moods with every word capitalised, then the tempo to the nearest whole beat:
// "Upbeat · Tech · 118 bpm", "Calm · 90 bpm".
std::string trackDetail(const MusicTrack& track);

// The rows of the music list that can be checked.
struct MusicRowChecks {
    // The document has no music.
    bool none = false;
    // The user's own music file (its row exists and is checked exactly while one is set).
    std::optional<std::string> file;
    // The catalogue track checked: the music's track while no file is set (an id the catalogue
    // lacks checks no row, as no row carries it).
    std::optional<std::string> track;
};
MusicRowChecks musicRowChecks(const RenderDocument& document);

}  // namespace clipmoor
