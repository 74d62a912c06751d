#pragma once
// Where and when something happens in a recording without an event log: consecutive LumaFrames are
// compared into changes (local, scroll or whole-screen transition), changes made by the on-screen
// keyboard and small changes that blink in place are removed, and the rest merge over time into
// Activity spans. Pure functions of their arguments.

#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "DemoCore/documents/TimeRange.h"
#include "DemoCore/geometry/Geometry.h"
#include "FocusEngine/Activity.h"
#include "FocusEngine/LumaFrame.h"

namespace clipmoor::ActivityDetector {

struct Change {
    double tMs = 0;  // time of the later frame
    Rect rect;       // bounding box of the changed cells, normalised
    Activity::Kind kind = Activity::Kind::local;
    std::vector<int> cells;  // changed cell indices, ascending, no repeats

    bool operator==(const Change&) const = default;
};

// Lower and upper fraction of the height.
using Band = std::pair<double, double>;

// A cell changed when its luma differs by more than this.
inline constexpr float cellThreshold = 12;
inline constexpr int minimumCells = 3;
inline constexpr double keyboardWindowMs = 350;

// Everything below, in order: changes, keyboard removal (when a band is given and there is a
// frame, with the first frame's grid), blink removal, merging with the frame spacing.
std::vector<Activity> activities(std::span<const LumaFrame> frames, std::optional<Band> keyboardBand,
                                 const std::optional<std::vector<TimeRange>>& keyboard);

// The change between two frames, earlier first; none for different grids or fewer than 3 cells.
std::optional<Change> change(const LumaFrame& earlier, const LumaFrame& later);
// The change of every consecutive pair, in frame order.
std::vector<Change> changes(std::span<const LumaFrame> frames);

// Does the later frame look like the earlier one moved by 2 or more whole cells, up to a third of
// the grid, vertically or horizontally?
bool isScroll(std::span<const float> earlier, std::span<const float> later, int columns, int rows);

// The band (0.56, 1.0) for a phone-shaped portrait recording (width / height from 0.4 to 0.52).
std::optional<Band> keyboardBand(int width, int height);

// The normalised bounding box of cells; an empty rectangle for none.
Rect boundingRect(std::span<const int> cells, int columns, int rows);

// Local changes that are typing on the keyboard lose their cells in the band (dropped when fewer
// than 3 remain). Typing: within one of the intervals when there are any, else within 350 ms of a
// local change with cells outside the band.
std::vector<Change> removeKeyboard(std::vector<Change> changes, int columns, int rows,
                                   std::span<const TimeRange> intervals, Band band);

// Small local changes that recur in place 250 to 1300 ms apart are removed with their first
// occurrence.
std::vector<Change> removeBlinks(const std::vector<Change>& changes);

// The mean time between frames, within 16 to 200 ms; 100 ms for fewer than two frames.
double frameSpacing(std::span<const LumaFrame> frames);

// Changes merged into activities; local activities of fewer than 5 cells are dropped.
std::vector<Activity> merge(std::vector<Change> changes, double spacing);

}  // namespace clipmoor::ActivityDetector
