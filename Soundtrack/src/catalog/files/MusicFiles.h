#pragma once
// The encoded file of each built-in track: its name, SHA-256 and size. Until the encoded files are
// generated in the build, names and digests are zero placeholders and sizes those of the published
// recordings; a generated header of the same shape, found first on the include path, replaces this.

#include <array>
#include <cstdint>
#include <string_view>

namespace clipmoor::music_files {

struct MusicFile {
    std::string_view id;
    std::string_view file;
    std::string_view sha256;
    std::int64_t bytes;
};

inline constexpr std::array<MusicFile, 15> builtIn{{
    {"hot-roadway", "hot-roadway-00000000.m4a",
     "0000000000000000000000000000000000000000000000000000000000000000", 2539357},
    {"expressway-run", "expressway-run-00000000.m4a",
     "0000000000000000000000000000000000000000000000000000000000000000", 2795397},
    {"space-cadet-montage", "space-cadet-montage-00000000.m4a",
     "0000000000000000000000000000000000000000000000000000000000000000", 1519136},
    {"funky-house", "funky-house-00000000.m4a",
     "0000000000000000000000000000000000000000000000000000000000000000", 1440729},
    {"lost-in-the-city", "lost-in-the-city-00000000.m4a",
     "0000000000000000000000000000000000000000000000000000000000000000", 3818265},
    {"magic-space", "magic-space-00000000.m4a",
     "0000000000000000000000000000000000000000000000000000000000000000", 1143797},
    {"one-cool-minute", "one-cool-minute-00000000.m4a",
     "0000000000000000000000000000000000000000000000000000000000000000", 3995001},
    {"appalachian-mountains", "appalachian-mountains-00000000.m4a",
     "0000000000000000000000000000000000000000000000000000000000000000", 3638939},
    {"yippee", "yippee-00000000.m4a", "0000000000000000000000000000000000000000000000000000000000000000",
     2769250},
    {"ice-cream-with-you", "ice-cream-with-you-00000000.m4a",
     "0000000000000000000000000000000000000000000000000000000000000000", 3505888},
    {"action-epic", "action-epic-00000000.m4a",
     "0000000000000000000000000000000000000000000000000000000000000000", 3033477},
    {"determined-pursuit", "determined-pursuit-00000000.m4a",
     "0000000000000000000000000000000000000000000000000000000000000000", 2202802},
    {"fantasy-opening", "fantasy-opening-00000000.m4a",
     "0000000000000000000000000000000000000000000000000000000000000000", 3909061},
    {"windows-down", "windows-down-00000000.m4a",
     "0000000000000000000000000000000000000000000000000000000000000000", 3612510},
    {"morning-coffee", "morning-coffee-00000000.m4a",
     "0000000000000000000000000000000000000000000000000000000000000000", 4031428},
}};

}  // namespace clipmoor::music_files
