#include "X11Desktop/BGRAFrame.h"

#include <algorithm>
#include <cstring>

namespace clipmoor {

BGRAFrame BGRAFrame::black(int width, int height) {
    BGRAFrame frame;
    frame.fillBlack(width, height);
    return frame;
}

void BGRAFrame::fillBlack(int newWidth, int newHeight) {
    width = std::max(newWidth, 0);
    height = std::max(newHeight, 0);
    stride = static_cast<std::size_t>(width) * 4;
    const std::size_t pixels = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    bytes.resize(pixels * 4);
    if (pixels == 0)
        return;
    // One row pixel by pixel, then whole-row copies.
    const std::uint32_t opaqueBlack = 0xFF000000;
    auto* out = bytes.data();
    for (int x = 0; x < width; ++x)
        std::memcpy(out + static_cast<std::size_t>(x) * 4, &opaqueBlack, 4);
    for (int y = 1; y < height; ++y)
        std::memcpy(row(y), out, stride);
}

std::uint32_t BGRAFrame::pixel(int x, int y) const {
    const std::uint8_t* p = row(y) + static_cast<std::size_t>(x) * 4;
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

}  // namespace clipmoor
