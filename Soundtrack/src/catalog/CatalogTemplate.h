#pragma once
// The catalogue text with "@file@", "@sha256@" and "@bytes@" in each track's line.

#include <string_view>

namespace clipmoor::music_files {

extern const std::string_view catalogTemplate;

}  // namespace clipmoor::music_files
