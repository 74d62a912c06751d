#pragma once
// A movie sampled into LumaFrames: one frame kept per sampling interval, each area-scaled to a grid
// of the given width, and the movie's basic facts. Frame times are ms on the movie's own timeline.
//
// The keep rule looks only at each frame's time, so frames between grid points are never converted
// to pixels. Decoding is blocking work: `sample` runs it on the given pool and waits for it.

#include <filesystem>
#include <vector>

#include "DemoCore/process/Blocking.h"
#include "FocusEngine/LumaFrame.h"
#include "MediaIO/FrameSource.h"
#include "MediaIO/MediaFile.h"

namespace clipmoor::FrameSampler {

struct VideoInfo {
    int width = 0;  // stored size of the first video track, before any rotation
    int height = 0;
    double durationMs = 0;  // the movie's length
    bool rotated = false;   // its display matrix turns the picture by a quarter turn

    bool operator==(const VideoInfo&) const = default;
};

// Which frames to keep, by time alone. A frame is wanted when the next slot is at most 1 ms after
// it. After a kept frame at t the next slot is the grid point after the one t belongs to, counting
// a frame up to 1 ms early as belonging to the later point: a frame at 99.5 ms fills the 100 ms
// slot, and a frame at 100.0 ms is then not kept again for it.
class KeepRule {
  public:
    explicit KeepRule(double fps) : intervalMs_(1000.0 / fps) {}
    double intervalMs() const { return intervalMs_; }
    double nextWantedMs() const { return nextWantedMs_; }
    bool wants(double tMs) const { return nextWantedMs_ <= tMs + 1.0; }
    // Moves to the next slot after a wanted frame, whether or not it became a LumaFrame.
    void kept(double tMs);

  private:
    double intervalMs_;
    double nextWantedMs_ = 0;
};

// The facts of a movie. Throws ToolError "bad_request" "<file name> has no video track." for a file
// without one, and MediaFile's errors.
VideoInfo info(const std::filesystem::path& movie, MediaOpenOptions options = {});

// The kept frames of a source in the order it delivers them. Frames without a usable (finite) time
// are skipped, and so is a picture the source cannot convert ("internal"), which still uses up its
// slot. Throws the source's other errors. `columns` and `fps` must be positive
// (std::invalid_argument).
std::vector<LumaFrame> sample(FrameSource& source, int columns, double fps);

// The same for the first video track of a movie, decoded on `pool`. Throws FrameReader's errors
// ("<file name> has no video track.", "Decoding failed: ...") and MediaFile's.
std::vector<LumaFrame> sample(BlockingPool& pool, const std::filesystem::path& movie, int columns, double fps,
                              MediaOpenOptions options = {});

}  // namespace clipmoor::FrameSampler
