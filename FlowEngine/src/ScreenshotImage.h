#pragma once
// The screenshot tool's picture: the driver's PNG made smaller and encoded again as PNG. Kept apart
// from the studio's other sources: the media layer's picture types stay in this one file.

#include <cstdint>
#include <string>
#include <vector>

namespace clipmoor {

// PNG bytes whose longer side is at most `maxSide`. Throws ToolError "internal" "Could not read the
// screenshot." for bytes that are no picture, and "PNG encoding failed" when encoding fails.
std::string encodeScreenshot(const std::vector<std::uint8_t>& png, int maxSide);

}  // namespace clipmoor
