#pragma once
// Turns a render's composed frames into an animated GIF, and reads such a file back as media facts.
//
// The frames are read twice, each time from a fresh reader: a sampling pass counts every third
// frame into the palette histogram, then a writing pass feeds every frame to the GIF writer. The
// GIF is written as a pending file beside its location: the caller probes and judges it, then
// commits; a failure or a dropped result removes only the temporary file, so an earlier GIF at the
// location stays intact. Runs on the calling thread; progress is called from it.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>

#include "DemoCore/documents/PendingFile.h"
#include "MediaIO/ByteSink.h"
#include "MediaIO/ComposedFrames.h"
#include "MediaIO/MediaInfo.h"

namespace clipmoor::GIFMovieWriter {

// Opens a new reader over the same render, from its first frame.
using FrameSource = std::function<std::unique_ptr<ComposedFrameReader>()>;
using Progress = std::function<void(double fraction)>;
// Where the GIF's bytes go, given the pending file's descriptor (tests put a failing sink here).
using SinkFactory = std::function<std::unique_ptr<ByteSink>(int descriptor)>;

// Writes the GIF at `fps` frames per second and the render's size to `location` (complete, with
// its extension), creating missing folders. Errors: ToolError "internal" "Frame is W×H, expected
// W×H." for a frame of another size; a reader's failure as "disk_full" unchanged or "internal"
// "Export failed: …"; the writer's file errors as std::system_error. `mode` is the file's as
// PendingFile takes it.
std::unique_ptr<PendingFile> write(const FrameSource& frames, std::int64_t fps,
                                   const std::filesystem::path& location, const Progress& progress = {},
                                   const SinkFactory& sink = {}, unsigned mode = 0666);

// The facts of a GIF: screen size, image count, the sum of the stored delays, the file's size and
// bitrate, codec "gif" and the given frame rate. A PNG or JPEG reads as one image of no duration.
// Throws ToolError "internal" "<file name> is not a readable GIF." otherwise.
MediaInfo probe(const std::filesystem::path& file, std::int64_t fps);

}  // namespace clipmoor::GIFMovieWriter
