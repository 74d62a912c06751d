#pragma once
// The built-in tracks as the project's own synthesised music: a pad holding one chord per bar, a
// bass note, drums and a bell on the catalogue's beats (accented on its downbeats), the amount of
// each by the track's energy. The result has exactly the track's length and follows its ending: a
// clean ending lets the last chord ring out, a fade ending fades to silence. Deterministic: the same
// track gives the same samples on every run.

#include <vector>

#include "Soundtrack/MusicCatalog.h"

namespace clipmoor::music_maker {

// Interleaved stereo float at 48 kHz, before levelling (peaks stay well inside ±1).
std::vector<float> synthesise(const MusicTrack& track);

}  // namespace clipmoor::music_maker
