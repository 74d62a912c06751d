/*
 * Finds the picture shown at a given time and returns it upright and scaled to fit. It keeps two
 * decoded frames, the one on show and the one after it, so requests in rising time order just
 * decode forward. A request earlier than the frame on show makes it seek and start again from
 * there.
 */
#include "MediaIO/FrameGrabber.h"

#include <algorithm>
#include <cmath>

#include "DemoCore/errors/ToolError.h"
#include "MediaIO/FrameReader.h"

namespace clipmoor {

struct FrameGrabber::State {
    FrameReader reader;
    HeldFrame shown;  // the last frame at or before the last request
    HeldFrame ahead;  // the first frame after it, decoded but not yet shown
    bool ended = false;
    int seeks = 0;
    double frameMs = 0;  // nominal frame length, for a last frame that does not say its own

    State(const std::filesystem::path& path, MediaOpenOptions options) : reader(path, std::move(options)) {
        const double fps = reader.nominalFps();
        frameMs = fps > 0 ? 1000.0 / fps : 0.0;
    }

    bool decodeAhead() {
        if (ended)
            return false;
        if (!reader.next()) {
            ended = true;
            return false;
        }
        ahead = reader.hold();
        return true;
    }

    // The next frame's start is the best end for the one on show. Without it the frame's own
    // duration counts, then the nominal length, which is 40 ms at 25 fps.
    double endOf(const HeldFrame& frame) const {
        if (ahead.valid() && &frame == &shown)
            return ahead.timeMs;
        return frame.timeMs + (frame.durationMs > 0 ? frame.durationMs : frameMs);
    }
};

FrameGrabber::FrameGrabber(const std::filesystem::path& path, MediaOpenOptions options)
    : state_(std::make_unique<State>(path, std::move(options))) {}

FrameGrabber::~FrameGrabber() = default;

int FrameGrabber::seekCount() const {
    return state_->seeks;
}

FrameGrabber::Picture FrameGrabber::grab(double tMs, double beforeMs, double afterMs, int maxSize) {
    State& s = *state_;
    beforeMs = std::max(0.0, beforeMs);
    afterMs = std::max(0.0, afterMs);
    // Both held frames and the end flag belong to the old position and must be cleared with the
    // seek, or decoding would not resume.
    if (s.shown.valid() && tMs < s.shown.timeMs) {
        s.reader.seek(tMs);
        ++s.seeks;
        s.shown = {};
        s.ahead = {};
        s.ended = false;
    }
    // Decode on until the next frame would lie after t.
    while (true) {
        if (!s.ahead.valid() && !s.decodeAhead())
            break;
        // The frame after t stays in `ahead`, where it serves the next request and marks the end
        // of the one on show.
        if (s.ahead.timeMs > tMs)
            break;
        s.shown = std::move(s.ahead);
        s.ahead = {};
    }

    const double windowStart = tMs - beforeMs;
    const double windowEnd = tMs + afterMs;
    const HeldFrame* chosen = nullptr;
    // The frame on show wins if its time on screen touches the window. With t = 100 and no
    // margins, a frame from 80 to 120 ms matches; one that ended at 100 does not.
    if (s.shown.valid() && s.shown.timeMs <= windowEnd && s.endOf(s.shown) > windowStart) {
        chosen = &s.shown;
    } else if (s.ahead.valid() && s.ahead.timeMs <= windowEnd) {
        chosen = &s.ahead;
    }
    if (!chosen) {
        char text[64];
        std::snprintf(text, sizeof text, "%.0f", tMs);
        throw ToolError("not_found", s.reader.file().name() + " has no frame at " + text + " ms.");
    }

    // Fit the upright picture into the box, then convert at the stored orientation.
    Picture picture;
    picture.timeMs = chosen->timeMs;
    const int turn = s.reader.rotationDegrees();
    const bool quarter = turn == 90 || turn == 270;
    const int uprightWidth = quarter ? chosen->height : chosen->width;
    const int uprightHeight = quarter ? chosen->width : chosen->height;
    int width = uprightWidth;
    int height = uprightHeight;
    // Reduces but does not enlarge: 1920 by 1080 with a limit of 640 becomes 640 by 360. The clamp
    // keeps a thin side at 1 or more.
    if (maxSize > 0 && (uprightWidth > maxSize || uprightHeight > maxSize)) {
        const double scale = std::min(static_cast<double>(maxSize) / uprightWidth,
                                      static_cast<double>(maxSize) / uprightHeight);
        width = std::clamp(static_cast<int>(std::lround(uprightWidth * scale)), 1, maxSize);
        height = std::clamp(static_cast<int>(std::lround(uprightHeight * scale)), 1, maxSize);
    }
    Bitmap stored;
    // The frame is still in its stored orientation here, so a quarter turn swaps the sizes.
    // Turning after scaling moves fewer pixels.
    s.reader.convert(*chosen, stored, quarter ? height : width, quarter ? width : height);
    picture.image = stored.rotated(turn);
    return picture;
}

}  // namespace clipmoor
