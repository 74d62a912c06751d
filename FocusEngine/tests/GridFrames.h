#pragma once
// Small hand-made luma grids for the detector tests.

#include <random>
#include <vector>

#include "FocusEngine/LumaFrame.h"

namespace clipmoor::testing {

inline LumaFrame grid(double tMs, int columns, int rows, float fill = 100) {
    return LumaFrame{tMs, columns, rows, std::vector<float>(static_cast<std::size_t>(columns) * rows, fill)};
}

inline float& cell(LumaFrame& frame, int column, int row) {
    return frame.values[static_cast<std::size_t>(row) * frame.columns + column];
}

inline float cell(const LumaFrame& frame, int column, int row) {
    return frame.values[static_cast<std::size_t>(row) * frame.columns + column];
}

// Sets a block of cells (columns [c0, c0 + w), rows [r0, r0 + h)) to a value.
inline LumaFrame withBlock(LumaFrame frame, int c0, int r0, int w, int h, float value) {
    for (int r = r0; r < r0 + h; ++r)
        for (int c = c0; c < c0 + w; ++c)
            cell(frame, c, r) = value;
    return frame;
}

// Values that no whole-cell shift reproduces.
inline LumaFrame noise(double tMs, int columns, int rows, unsigned seed) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> value(0, 255);
    LumaFrame frame = grid(tMs, columns, rows);
    for (float& v : frame.values)
        v = value(random);
    return frame;
}

}  // namespace clipmoor::testing
