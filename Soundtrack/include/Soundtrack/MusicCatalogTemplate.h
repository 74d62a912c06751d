#pragma once
// The catalogue text with "@file@", "@sha256@" and "@bytes@" in each track's line. The catalogue
// fills them in from the music files table; the program that makes the built-in tracks reads the
// rest (tempo, beats, length, loop, ending, loudness) from it.

#include <string_view>

namespace clipmoor::music_files {

extern const std::string_view catalogTemplate;

}  // namespace clipmoor::music_files
