#pragma once
// The screen region that answered each tap: the last frame before the tap compared with the last
// frame of a short window after it, the connected changed areas boxed. Rectangles are normalised.
// Pure functions.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "DemoCore/geometry/Geometry.h"
#include "FocusEngine/LumaFrame.h"

namespace clipmoor::ResultDetector {

struct Tap {
    double tMs = 0;
    // After this the screen may change for other reasons (the next step, or the take's end).
    double untilMs = 0;
};

// One optional rectangle per tap, in the order of the taps.
std::vector<std::optional<Rect>> detect(std::span<const LumaFrame> frames, std::span<const Tap> taps);
std::optional<Rect> result(const Tap& tap, std::span<const LumaFrame> frames);

// The box around every 4-connected region of at least `minCells` marked cells; none without one.
// `mask` holds columns × rows cells (non-zero: marked), row-major.
std::optional<Rect> region(std::span<const std::uint8_t> mask, int columns, int rows, int minCells);

}  // namespace clipmoor::ResultDetector
