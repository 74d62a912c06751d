#pragma once
// One decoded picture turned into a LumaFrame. Kept apart from FrameSampler.h because it takes the
// core's image view, which the media layer's pictures do not share.

#include <optional>

#include "DemoCore/geometry/FrameDiff.h"
#include "FocusEngine/LumaFrame.h"

namespace clipmoor::FrameSampler {

// The picture (premultiplied BGRA) area-averaged into a grid `columns` wide with the rows that keep
// its aspect (gridRows), each cell the luma of its area, stamped `tMs`. None when the picture is
// empty, not BGRA, its rows do not fit `bytesPerRow` or its bytes are too few, or `columns` is not
// positive.
std::optional<LumaFrame> lumaFrame(const PixelView& picture, int columns, double tMs);

}  // namespace clipmoor::FrameSampler
