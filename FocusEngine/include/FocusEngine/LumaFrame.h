#pragma once
// A sampled frame of a recording as a small grid of luma values: the picture every detector of take
// analysis works on, instead of the recording's pixels.

#include <vector>

namespace clipmoor {

struct LumaFrame {
    double tMs = 0;  // presentation time of the sampled movie frame
    int columns = 0;
    int rows = 0;
    // columns × rows luma values (0 to 255), row by row from the top-left cell:
    // cell index = row × columns + column.
    std::vector<float> values;

    bool sameGrid(const LumaFrame& other) const { return columns == other.columns && rows == other.rows; }

    bool operator==(const LumaFrame&) const = default;
};

// The default sampling of take analysis.
namespace FocusEngine {
inline constexpr int columns = 120;
inline constexpr double fps = 10.0;
}  // namespace FocusEngine

namespace FrameSampler {

// Rows of a grid `columns` wide over a picture of the size: height × columns / width rounded half
// away from zero, at least 1 (1170 × 2532 at 120 columns gives 260). 0 for an empty picture.
int gridRows(int width, int height, int columns);

// Luma of one pixel given as blue, green and red bytes (BT.709 weights).
inline float luma(unsigned char blue, unsigned char green, unsigned char red) {
    return 0.2126f * static_cast<float>(red) + 0.7152f * static_cast<float>(green) +
           0.0722f * static_cast<float>(blue);
}

}  // namespace FrameSampler

}  // namespace clipmoor
