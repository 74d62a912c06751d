/*
 * Locates the part of the screen that changed in response to each tap. For a tap, a frame from
 * just before it is compared with the last one in a limited window after it, and cells whose luma
 * differs clearly form a mask. Neighbouring marked cells are grouped, small groups are discarded
 * as noise, and one rectangle around the rest is returned in fractions of the frame. Too little or
 * too much change gives no result. Frames must be in ascending time order, since the lookup takes
 * the first match from the back.
 */
#include "FocusEngine/ResultDetector.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace clipmoor::ResultDetector {

namespace {

// The lead keeps the tap's own first effects out of the comparison frame.
constexpr double baselineLeadMs = 30;
constexpr double longestWaitMs = 1100;
constexpr double windowEndLeadMs = 50;
constexpr float cellThreshold = 12;
constexpr int fewestCells = 5;
constexpr double largestShare = 0.45;
constexpr double smallestRegionShare = 0.01;
constexpr int smallestRegion = 6;

// The last frame at or before `t`, searching backwards.
const LumaFrame* lastAtOrBefore(std::span<const LumaFrame> frames, double t) {
    for (auto it = frames.rbegin(); it != frames.rend(); ++it) {
        if (it->tMs <= t)
            return &*it;
    }
    return nullptr;
}

}  // namespace

// Flood fill over the four direct neighbours. The rectangle encloses every group of at least
// minCells cells, so two separate large groups give one box spanning both.
std::optional<Rect> region(std::span<const std::uint8_t> mask, int columns, int rows, int minCells) {
    if (columns <= 0 || rows <= 0 || mask.size() < static_cast<std::size_t>(columns) * rows)
        return std::nullopt;
    const std::size_t count = static_cast<std::size_t>(columns) * rows;
    std::vector<std::uint8_t> visited(count, 0);
    std::vector<int> stack;
    int firstColumn = std::numeric_limits<int>::max(), lastColumn = -1;
    int firstRow = std::numeric_limits<int>::max(), lastRow = -1;
    for (std::size_t start = 0; start < count; ++start) {
        if (!mask[start] || visited[start])
            continue;
        // Cells are marked when pushed, not when popped, so none enters the stack twice.
        visited[start] = 1;
        stack.assign(1, static_cast<int>(start));
        int size = 0;
        int left = columns, right = -1, top = rows, bottom = -1;
        while (!stack.empty()) {
            const int cell = stack.back();
            stack.pop_back();
            ++size;
            const int column = cell % columns;
            const int row = cell / columns;
            left = std::min(left, column);
            right = std::max(right, column);
            top = std::min(top, row);
            bottom = std::max(bottom, row);
            const auto visit = [&](int neighbour) {
                const auto index = static_cast<std::size_t>(neighbour);
                if (mask[index] && !visited[index]) {
                    visited[index] = 1;
                    stack.push_back(neighbour);
                }
            };
            // Without the column checks, cell + 1 at the right edge would be the first cell of the
            // next row and join unrelated groups.
            if (column + 1 < columns)
                visit(cell + 1);
            if (column > 0)
                visit(cell - 1);
            if (row + 1 < rows)
                visit(cell + columns);
            if (row > 0)
                visit(cell - columns);
        }
        if (size >= minCells) {
            firstColumn = std::min(firstColumn, left);
            lastColumn = std::max(lastColumn, right);
            firstRow = std::min(firstRow, top);
            lastRow = std::max(lastRow, bottom);
        }
    }
    if (lastColumn < 0)
        return std::nullopt;
    // The bounds are inclusive, hence the + 1: columns 4 to 7 of 20 give x = 0.2 and width = 0.2.
    return Rect(static_cast<double>(firstColumn) / columns, static_cast<double>(firstRow) / rows,
                static_cast<double>(lastColumn - firstColumn + 1) / columns,
                static_cast<double>(lastRow - firstRow + 1) / rows);
}

std::optional<Rect> result(const Tap& tap, std::span<const LumaFrame> frames) {
    if (frames.empty())
        return std::nullopt;
    const LumaFrame* baseline = lastAtOrBefore(frames, tap.tMs - baselineLeadMs);
    // A tap at the very start has no earlier frame, so the first one serves as the baseline.
    if (!baseline)
        baseline = &frames.front();
    // The window closes before untilMs: a tap at 5000 with untilMs at 5800 is judged at 5750, not
    // 6100.
    const double windowEnd = std::min(tap.tMs + longestWaitMs, tap.untilMs - windowEndLeadMs);
    const LumaFrame* candidate = lastAtOrBefore(frames, windowEnd);
    // Both lookups can land on the same frame when frames are sparse; there is then nothing to
    // compare.
    if (!candidate || !(candidate->tMs > baseline->tMs) || !candidate->sameGrid(*baseline))
        return std::nullopt;
    const std::size_t count = static_cast<std::size_t>(std::max(baseline->columns, 0)) *
                              static_cast<std::size_t>(std::max(baseline->rows, 0));
    if (count == 0 || baseline->values.size() != count || candidate->values.size() != count)
        return std::nullopt;
    std::vector<std::uint8_t> mask(count, 0);
    std::size_t marked = 0;
    for (std::size_t i = 0; i < count; ++i) {
        if (std::fabs(candidate->values[i] - baseline->values[i]) > cellThreshold) {
            mask[i] = 1;
            ++marked;
        }
    }
    // At least 6 cells must change, and less than 45 % of the grid; a larger change is treated as
    // the whole screen changing, not a local result.
    if (marked <= static_cast<std::size_t>(fewestCells) ||
        static_cast<double>(marked) / static_cast<double>(count) >= largestShare) {
        return std::nullopt;
    }
    // A 60 × 130 grid needs groups of 78 cells; a 20 × 20 one would need 4, so the floor of 6
    // applies.
    const int minCells =
        std::max(smallestRegion, static_cast<int>(static_cast<double>(count) * smallestRegionShare));
    return region(mask, baseline->columns, baseline->rows, minCells);
}

// The output has one entry per tap in the same order, empty where no region was found, so callers
// can match them by index.
std::vector<std::optional<Rect>> detect(std::span<const LumaFrame> frames, std::span<const Tap> taps) {
    std::vector<std::optional<Rect>> out;
    out.reserve(taps.size());
    for (const Tap& tap : taps)
        out.push_back(result(tap, frames));
    return out;
}

}  // namespace clipmoor::ResultDetector
