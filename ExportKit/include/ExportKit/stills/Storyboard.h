#pragma once
// The contact sheet of a finished cut: which moments of the video are shown, how the frames sit in a
// grid at most 1568 pixels on a side, what the viewer sees at each moment (captions, zoom, speed, a
// card, the step under way) and the sheet itself with a header line and one label under every frame.
// Pure functions: the caller grabs the frames at the times chosen here and passes them in.

#include <optional>
#include <string>
#include <vector>

#include "DemoCore/documents/TakeLog.h"
#include "DemoCore/json/JSONValue.h"
#include "MediaIO/Bitmap.h"
#include "RenderCore/RenderPlan.h"

namespace clipmoor::Storyboard {

inline constexpr int width = 1568;
inline constexpr int defaultFrames = 12;
inline constexpr int minimumFrames = 4;
// Also the most `at_s` times accepted.
inline constexpr int maximumFrames = 24;

// Output times (ms) of the frames to show, none after the video's last frame. Given `at_s` values
// (seconds, not empty) are used as given, in order, duplicates kept, each lowered to the last frame;
// otherwise `frames` (12 when absent) evenly spaced times, each in the middle of its slice of the cut.
// Throws ToolError "bad_request" for more than 24 `at_s` values, a value outside the cut, or a frame
// count outside 4-24.
std::vector<double> times(int fps, std::optional<int> frames,
                          const std::optional<std::vector<double>>& atSeconds, double durationMs);

struct Grid {
    int columns = 0;
    int rows = 0;
    Size tile;  // whole pixels
    Size size;  // whole pixels; never wider or higher than the width asked for

    // Four columns (six for portrait frames, fewer when there are fewer frames); cells as wide as the
    // width allows, shrunk when the sheet would be taller than wide.
    Grid(int count, int width, double aspect);

    bool operator==(const Grid&) const = default;
};

// What one shown frame holds.
struct Tile {
    double outMs = 0;
    double rawMs = 0;
    std::optional<std::int64_t> step;  // counted from 1
    std::vector<std::string> captions;
    std::optional<double> zoom;
    std::optional<double> speed;      // absent within 0.05 of normal speed
    std::optional<std::string> card;  // "title card" or "end card"

    Tile() = default;
    Tile(const RenderPlan& plan, const TakeLog& log, double outMs);

    // {"out_s", "raw_s", "step", "caption", "zoom", "speed", "card"}; absent facts are left out.
    JSONValue json() const;
    // "0:04.2 · step 3 · zoom ×1.8 · 2× speed".
    std::string label() const;

    bool operator==(const Tile&) const = default;
};

// "m:ss.t" of a time in ms, rounded to tenths.
std::string timeLabel(double ms);

// The sheet: the frames in display order, each fitted into its cell, a label under each frame that has
// a tile, the header on top. Opaque BGRA. Throws ToolError "internal" when the bitmap cannot be made
// or drawn.
Bitmap draw(const std::vector<Bitmap>& images, const std::vector<Tile>& tiles, const std::string& header,
            double aspect);

}  // namespace clipmoor::Storyboard
