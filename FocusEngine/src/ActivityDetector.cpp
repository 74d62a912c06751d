/*
 * Turns sampled luma frames into activity spans through a chain of pure steps. Neighbouring frames
 * become changes, typing on the on-screen keyboard is taken out when a band is given, blinking
 * spots are dropped, and what is left is merged over time. The order matters: filtering comes
 * before merging because a merged activity keeps only a cell count, not the cells themselves. The
 * steps share no state, but they rely on each change's cell list being ascending, which the frame
 * comparison guarantees by scanning the grid in index order.
 */
#include "FocusEngine/ActivityDetector.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace clipmoor::ActivityDetector {

namespace {

// Shares of the grid's cells. On a 120 × 260 grid (31200 cells) a scroll is looked for from 1872
// changed cells and a transition needs 9360.
constexpr double scrollTestShare = 0.06;
constexpr float scrollRatio = 0.45f;
constexpr float scrollMeanLimit = 10;
constexpr double transitionShare = 0.3;
// The merge times count from an activity's end, which already lies one frame spacing after its
// last change.
constexpr double localMergeMs = 1500;
constexpr double localMergeDistance = 0.1;
constexpr double scrollMergeMs = 1000;
constexpr double transitionMergeMs = 600;
constexpr double blinkMinMs = 250;
constexpr double blinkMaxMs = 1300;
constexpr double blinkMaxArea = 0.01;
constexpr double blinkOverlap = 0.6;
constexpr int minimumLocalCells = 5;

// Mean |later − earlier| over two equally long runs of values.
double meanDifference(const float* earlier, const float* later, std::size_t count) {
    // Summed in double, since a whole grid can add up tens of thousands of float differences.
    double sum = 0;
    for (std::size_t i = 0; i < count; ++i)
        sum += std::fabs(later[i] - earlier[i]);
    return count == 0 ? 0.0 : static_cast<double>(sum) / static_cast<double>(count);
}

double area(const Rect& r) {
    return r.width * r.height;
}

Rect unionRect(const Rect& a, const Rect& b) {
    const double x = std::min(a.x, b.x);
    const double y = std::min(a.y, b.y);
    return Rect(x, y, std::max(a.maxX(), b.maxX()) - x, std::max(a.maxY(), b.maxY()) - y);
}

double overlap(const Rect& a, const Rect& b) {
    const double intersection = std::max(0.0, std::min(a.maxX(), b.maxX()) - std::max(a.x, b.x)) *
                                std::max(0.0, std::min(a.maxY(), b.maxY()) - std::max(a.y, b.y));
    const double unionArea = area(a) + area(b) - intersection;
    return unionArea > 0 ? intersection / unionArea : 0.0;
}

// The gap between the nearest edges, 0 when the boxes touch or overlap. It is measured in
// fractions of the frame, so the same distance covers different pixel lengths across and down
// unless the picture is square.
double distance(const Rect& a, const Rect& b) {
    const double gapX = std::max(0.0, std::max(a.x, b.x) - std::min(a.maxX(), b.maxX()));
    const double gapY = std::max(0.0, std::max(a.y, b.y) - std::min(a.maxY(), b.maxY()));
    return std::sqrt(gapX * gapX + gapY * gapY);
}

// Kinds never mix within an activity. Only local changes must also be close in place; scrolls and
// transitions join on time alone.
bool merges(const Activity& last, const Change& c) {
    const double after = c.tMs - last.endMs;
    switch (last.kind) {
        case Activity::Kind::local:
            return c.kind == Activity::Kind::local && after <= localMergeMs &&
                   distance(last.rect, c.rect) <= localMergeDistance;
        case Activity::Kind::scroll:
            return c.kind == Activity::Kind::scroll && after <= scrollMergeMs;
        case Activity::Kind::transition:
            return c.kind == Activity::Kind::transition && after <= transitionMergeMs;
    }
    return false;
}

}  // namespace

Rect boundingRect(std::span<const int> cells, int columns, int rows) {
    if (cells.empty() || columns <= 0 || rows <= 0)
        return Rect();
    int firstColumn = std::numeric_limits<int>::max(), lastColumn = -1;
    int firstRow = std::numeric_limits<int>::max(), lastRow = -1;
    for (int cell : cells) {
        const int column = cell % columns;
        const int row = cell / columns;
        firstColumn = std::min(firstColumn, column);
        lastColumn = std::max(lastColumn, column);
        firstRow = std::min(firstRow, row);
        lastRow = std::max(lastRow, row);
    }
    // The + 1 takes in the last cell's full extent. Cells 23 and 45 of a 10 × 10 grid span columns
    // 3 to 5 and rows 2 to 4, giving x 0.3, y 0.2 and a width and height of 0.3.
    return Rect(static_cast<double>(firstColumn) / columns, static_cast<double>(firstRow) / rows,
                static_cast<double>(lastColumn - firstColumn + 1) / columns,
                static_cast<double>(lastRow - firstRow + 1) / rows);
}

// Tries each shift both ways along each axis and keeps the smallest mean difference over the part
// that still overlaps. That best match must be clearly better than no shift at all, and good in
// itself: with an unshifted mean of 20 it must be below 9, with 40 the fixed limit of 10 applies.
bool isScroll(std::span<const float> earlier, std::span<const float> later, int columns, int rows) {
    if (earlier.empty() || earlier.size() != later.size() || columns <= 0 || rows <= 0 ||
        earlier.size() != static_cast<std::size_t>(columns) * static_cast<std::size_t>(rows)) {
        return false;
    }
    const double base = meanDifference(earlier.data(), later.data(), earlier.size());
    // Identical frames have nothing to improve on; the negated test also turns away a NaN mean.
    if (!(base > 0))
        return false;
    const auto width = static_cast<std::size_t>(columns);
    double best = std::numeric_limits<double>::infinity();
    // From 6 rows on, a third of the grid reaches the smallest shift of 2.
    if (rows >= 6) {
        for (int s = 2; s <= rows / 3; ++s) {
            // Rows lie one after another, so a vertical shift is a single offset and the overlap
            // one unbroken run.
            const std::size_t compared = (static_cast<std::size_t>(rows - s)) * width;
            const std::size_t offset = static_cast<std::size_t>(s) * width;
            // Content moved up by s rows, then down by s rows.
            best = std::min(best, meanDifference(earlier.data() + offset, later.data(), compared));
            best = std::min(best, meanDifference(earlier.data(), later.data() + offset, compared));
        }
    }
    if (columns >= 6) {
        for (int s = 2; s <= columns / 3; ++s) {
            const auto shift = static_cast<std::size_t>(s);
            const std::size_t compared = width - shift;
            for (int direction : {+1, -1}) {
                double sum = 0;
                // Compared row by row, because a sideways offset over the whole grid would pair
                // the end of one row with the start of the next. All rows compare equally many
                // cells, so the mean of the row means is the overall mean.
                for (int row = 0; row < rows; ++row) {
                    const float* e = earlier.data() + static_cast<std::size_t>(row) * width;
                    const float* l = later.data() + static_cast<std::size_t>(row) * width;
                    sum += direction > 0 ? meanDifference(e + shift, l, compared)
                                         : meanDifference(e, l + shift, compared);
                }
                best = std::min(best, sum / rows);
            }
        }
    }
    return best < scrollRatio * base && best < scrollMeanLimit;
}

std::optional<Change> change(const LumaFrame& earlier, const LumaFrame& later) {
    if (!earlier.sameGrid(later) || earlier.values.size() != later.values.size() || earlier.columns <= 0 ||
        earlier.values.size() != static_cast<std::size_t>(earlier.columns) * earlier.rows) {
        return std::nullopt;
    }
    std::vector<int> cells;
    for (std::size_t i = 0; i < later.values.size(); ++i) {
        // A difference of exactly 12 does not count as changed.
        if (std::fabs(later.values[i] - earlier.values[i]) > cellThreshold)
            cells.push_back(static_cast<int>(i));
    }
    if (cells.size() < static_cast<std::size_t>(minimumCells))
        return std::nullopt;
    const double share = static_cast<double>(cells.size()) / static_cast<double>(later.values.size());
    Activity::Kind kind = Activity::Kind::local;
    // Scroll is tested before transition, since scrolling often changes more than 30% of the cells
    // and would otherwise pass for a new screen.
    if (share >= scrollTestShare && isScroll(earlier.values, later.values, later.columns, later.rows))
        kind = Activity::Kind::scroll;
    else if (share >= transitionShare)
        kind = Activity::Kind::transition;
    // Computed before the cells are moved into the result.
    Rect rect = boundingRect(cells, later.columns, later.rows);
    return Change{.tMs = later.tMs, .rect = rect, .kind = kind, .cells = std::move(cells)};
}

std::vector<Change> changes(std::span<const LumaFrame> frames) {
    std::vector<Change> out;
    for (std::size_t i = 1; i < frames.size(); ++i) {
        if (auto c = change(frames[i - 1], frames[i]))
            out.push_back(std::move(*c));
    }
    return out;
}

std::optional<Band> keyboardBand(int width, int height) {
    // A height of 0 is treated as 1 to avoid dividing by zero. A 1170 × 2532 picture gives 0.46
    // and gets the band; 1920 × 1080 gives 1.78 and gets none.
    const double aspect = static_cast<double>(width) / std::max(height, 1);
    if (aspect >= 0.4 && aspect <= 0.52)
        return Band{0.56, 1.0};
    return std::nullopt;
}

std::vector<Change> removeKeyboard(std::vector<Change> changes, int columns, int rows,
                                   std::span<const TimeRange> intervals, Band band) {
    if (columns <= 0 || rows <= 0)
        return changes;
    const auto inBand = [&](int cell) {
        // The integer division yields the row, and its centre decides. With 260 rows and a band
        // from 0.56, row 145 (0.5596) is outside and row 146 (0.5635) inside.
        const double position = (cell / columns + 0.5) / rows;
        return band.first <= position && position <= band.second;
    };
    // Gathered before the loop below, which moves the changes away. A local change with cells on
    // both sides of the band is its own witness, so without intervals it loses its band cells.
    std::vector<double> witnesses;
    for (const Change& c : changes) {
        if (c.kind == Activity::Kind::local &&
            std::any_of(c.cells.begin(), c.cells.end(), [&](int cell) { return !inBand(cell); })) {
            witnesses.push_back(c.tMs);
        }
    }
    const int cellCount = columns * rows;
    std::vector<Change> out;
    out.reserve(changes.size());
    for (Change& c : changes) {
        // A change of another grid (the picture changed size midway) is left as it is: its cells
        // would be read at the wrong rows.
        const bool otherGrid = !c.cells.empty() && c.cells.back() >= cellCount;
        if (otherGrid || c.kind != Activity::Kind::local ||
            std::none_of(c.cells.begin(), c.cells.end(), inBand)) {
            out.push_back(std::move(c));
            continue;
        }
        bool typing = false;
        // Known intervals replace the witness rule entirely; a change outside them all is kept
        // even with a witness nearby.
        if (!intervals.empty()) {
            typing = std::any_of(intervals.begin(), intervals.end(),
                                 [&](const TimeRange& range) { return range.contains(c.tMs); });
        } else {
            typing = std::any_of(witnesses.begin(), witnesses.end(),
                                 [&](double t) { return std::fabs(t - c.tMs) <= keyboardWindowMs; });
        }
        if (!typing) {
            out.push_back(std::move(c));
            continue;
        }
        std::erase_if(c.cells, inBand);
        if (c.cells.size() >= static_cast<std::size_t>(minimumCells)) {
            // The box must shrink to the cells left, or later blink and distance tests would still
            // see the keyboard area.
            c.rect = boundingRect(c.cells, columns, rows);
            out.push_back(std::move(c));
        }
    }
    return out;
}

// Works on pointers into the given changes and copies only the survivors at the end. For a caret
// blinking at 0, 500 and 1000 ms, the change at 0 is first kept, then removed when the one at 500
// matches it; the one at 1000 is dropped on arrival.
std::vector<Change> removeBlinks(const std::vector<Change>& changes) {
    std::vector<const Change*> recent;
    std::vector<const Change*> out;
    for (const Change& c : changes) {
        const bool small = c.kind == Activity::Kind::local && area(c.rect) <= blinkMaxArea;
        if (small) {
            const auto first = std::find_if(recent.begin(), recent.end(), [&](const Change* r) {
                const double apart = c.tMs - r->tMs;
                return blinkMinMs <= apart && apart <= blinkMaxMs && overlap(c.rect, r->rect) > blinkOverlap;
            });
            if (first != recent.end()) {
                const Change& repeated = **first;
                // Finds nothing when an earlier repeat has already removed it.
                std::erase_if(out, [&](const Change* o) { return *o == repeated; });
                // A dropped repeat is still remembered, so a long series keeps matching after its
                // first occurrence has aged out.
                recent.push_back(&c);
                continue;
            }
            recent.push_back(&c);
        }
        // With times ascending, entries this old can match no later change.
        std::erase_if(recent, [&](const Change* r) { return c.tMs - r->tMs > blinkMaxMs; });
        out.push_back(&c);
    }
    std::vector<Change> kept;
    kept.reserve(out.size());
    for (const Change* c : out)
        kept.push_back(*c);
    return kept;
}

double frameSpacing(std::span<const LumaFrame> frames) {
    if (frames.size() < 2)
        return 100;
    // Frames from 0 to 60000 ms numbering 601 give 100 ms. Times running backwards give a negative
    // mean, which the clamp lifts to 16.
    const double spacing = (frames.back().tMs - frames.front().tMs) / static_cast<double>(frames.size() - 1);
    if (!std::isfinite(spacing))
        return 100;
    return std::clamp(spacing, 16.0, 200.0);
}

std::vector<Activity> merge(std::vector<Change> changes, double spacing) {
    // Merging looks only at the latest activity, so changes must be in time order; those with
    // equal times keep their given order.
    std::stable_sort(changes.begin(), changes.end(),
                     [](const Change& a, const Change& b) { return a.tMs < b.tMs; });
    std::vector<Activity> activities;
    std::vector<int> spanCells;  // the last activity's distinct cells, ascending
    std::vector<int> merged;
    for (const Change& c : changes) {
        // With a spacing of 100, a local change at 1000 ms makes a span from 900 to 1100, and a
        // nearby one joins up to 2600. A scroll or transition in between starts a new activity and
        // so splits the local ones.
        if (!activities.empty() && merges(activities.back(), c)) {
            Activity& last = activities.back();
            last.endMs = c.tMs + spacing;
            last.rect = unionRect(last.rect, c.rect);
            merged.clear();
            // The union needs both lists ascending and counts a cell that changed repeatedly once.
            std::set_union(spanCells.begin(), spanCells.end(), c.cells.begin(), c.cells.end(),
                           std::back_inserter(merged));
            spanCells.swap(merged);
            last.cells = static_cast<int>(spanCells.size());
            continue;
        }
        const double start = c.tMs - spacing;
        activities.push_back(Activity{.startMs = start <= 0 ? 0.0 : start,
                                      .endMs = c.tMs + spacing,
                                      .rect = c.rect,
                                      .kind = c.kind,
                                      .cells = static_cast<int>(c.cells.size())});
        spanCells = c.cells;
    }
    // Applied after merging, so several tiny changes survive together once they cover 5 distinct
    // cells.
    std::erase_if(activities, [](const Activity& a) {
        return a.kind == Activity::Kind::local && a.cells < minimumLocalCells;
    });
    return activities;
}

std::vector<Activity> activities(std::span<const LumaFrame> frames, std::optional<Band> keyboardBand,
                                 const std::optional<std::vector<TimeRange>>& keyboard) {
    std::vector<Change> found = changes(frames);
    if (keyboardBand && !frames.empty()) {
        // A missing keyboard result and an empty one are treated alike: both leave typing to be
        // judged by witnesses.
        const std::span<const TimeRange> intervals =
            keyboard ? std::span<const TimeRange>(*keyboard) : std::span<const TimeRange>();
        found = removeKeyboard(std::move(found), frames.front().columns, frames.front().rows, intervals,
                               *keyboardBand);
    }
    return merge(removeBlinks(found), frameSpacing(frames));
}

}  // namespace clipmoor::ActivityDetector
