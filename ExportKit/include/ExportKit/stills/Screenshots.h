#pragma once
// Where the stills of a take come from: the moments of the raw recording worth a still, and the
// recording's pictures at those moments (turned upright).

#include <filesystem>
#include <optional>
#include <vector>

#include "DemoCore/documents/RenderDocument.h"
#include "DemoCore/documents/TakeLog.h"
#include "MediaIO/Bitmap.h"

namespace clipmoor::Screenshots {

// How far before an asked time a picture may come from; never after it.
inline constexpr double toleranceBeforeMs = 2000;
// A step's still is taken this long before the next action begins.
inline constexpr double leadMs = 350;

// Raw take times (ms): the document's `screenshots` as stored when present and not empty; else the
// times of the log's marks labelled exactly "screenshot"; else one per step, 350 ms before the next
// step (or the take's end), never before the step itself. Pure.
std::vector<double> times(const TakeLog& log, const std::optional<RenderDocument>& document);

// One picture per time, in the order of the times: the frame shown at that time or up to 2 s before.
// The first time without such a frame ends the call with the grabber's error (no partial list). An
// empty list of times does not open the file.
std::vector<Bitmap> frames(const std::filesystem::path& recording, const std::vector<double>& timesMs);

}  // namespace clipmoor::Screenshots
