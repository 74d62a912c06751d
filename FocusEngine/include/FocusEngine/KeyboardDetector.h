#pragma once
// When an on-screen keyboard was up in a phone recording, from its sampled frames alone: a frame
// shows a keyboard when enough pixel rows of the lower band repeat with the pitch of a key (a tenth
// of the width). Runs of such frames become keyboard intervals. Pure functions.

#include <span>
#include <vector>

#include "DemoCore/documents/TimeRange.h"
#include "FocusEngine/LumaFrame.h"

namespace clipmoor::KeyboardDetector {

// Runs of keyboard frames, joined when less than 700 ms apart, each at least 400 ms long, in time
// order. A run lasting to the last frame ends at `endMs`.
std::vector<TimeRange> intervals(std::span<const LumaFrame> frames, double endMs);

bool showsKeyboard(int columns, int rows, std::span<const float> values);

// The row's normalised autocorrelation at lags period − 1 to period + 1, the largest, 0 or more;
// 0 for a flat row (variance at most 25) or one too short for the period.
double periodicity(std::span<const float> row, int period);

}  // namespace clipmoor::KeyboardDetector
