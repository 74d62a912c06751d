#pragma once
// What the studio reads from a take's recorded movie: which steps visibly changed the picture while
// the accessibility screen stayed the same, and the natural width of the movie's picture.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <set>
#include <vector>

#include "DemoCore/documents/TakeLog.h"

namespace clipmoor::TakeMovie {

// Positions (0-based, in `steps`) of the ok steps that did not change the screen but whose pictures
// 50 ms before and shortly after them differ in at least 2 % of a grey thumbnail. Frames are grabbed
// exactly, upright, within 256 × 256, one after another. Never fails: a missing or undecodable movie
// or frame leaves the step out.
std::set<std::size_t> visiblyChangedSteps(const std::filesystem::path& video,
                                          const std::vector<TakeStep>& steps, double endMs);

// The stored width of the movie's first video track; none without a readable video track.
std::optional<double> naturalWidth(const std::filesystem::path& video);

}  // namespace clipmoor::TakeMovie
