#pragma once
// Pictures of a movie at given times, turned upright. The picture for time t is the frame shown
// at t (the last frame whose time is ≤ t); a frame is accepted when the span it is shown for meets
// the window [t − before, t + after]. Requests in ascending order decode on without seeking; a
// request earlier than the current frame seeks back to a key frame. Past the end the last frame
// serves when its span meets the window.
// Blocking; one grabber belongs to one thread at a time.

#include <cstdint>
#include <filesystem>
#include <memory>

#include "MediaIO/Bitmap.h"
#include "MediaIO/MediaFile.h"

namespace clipmoor {

class FrameGrabber {
  public:
    struct Picture {
        Bitmap image;       // upright
        double timeMs = 0;  // time of the frame used
    };

    // Throws as FrameReader does.
    explicit FrameGrabber(const std::filesystem::path& file, MediaOpenOptions options = {});
    ~FrameGrabber();
    FrameGrabber(const FrameGrabber&) = delete;
    FrameGrabber& operator=(const FrameGrabber&) = delete;

    // The picture at t, within the tolerances (ms, ≥ 0), fitted inside maxSize × maxSize while
    // keeping its shape (0: no limit; never enlarged). Throws ToolError "not_found" when no frame
    // meets the window, and the reader's errors.
    Picture grab(double tMs, double beforeMs, double afterMs, int maxSize = 0);

    // Seeks made so far (for callers that check that ascending requests never seek).
    int seekCount() const;

  private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace clipmoor
