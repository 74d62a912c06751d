#pragma once
// The outside programs that make and judge media in tests and benchmarks (ffmpeg, ffprobe, pngcheck,
// ImageMagick, gifsicle), found once in one way.

#include <string>

namespace clipmoor::testing {

// The absolute path of the installed program; throws when it is missing, so a test fails plainly.
std::string toolPath(const std::string& name);

}  // namespace clipmoor::testing
