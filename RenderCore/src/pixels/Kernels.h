#pragma once
// Shared inner parts of the image kernels.

#include <cstddef>
#include <cstdint>

#include "RenderCore/Pixels.h"

namespace clipmoor::pixels::detail {

// Gaussian blur of an interleaved 8-bit image of 1 to 4 channels, in place.
void blurChannels(std::uint8_t* data, int width, int height, std::ptrdiff_t stride, int channels,
                  double sigma, Edge edge);

inline std::uint8_t toByte(float v) {
    return v <= 0 ? std::uint8_t{0} : v >= 255 ? std::uint8_t{255} : static_cast<std::uint8_t>(v + 0.5f);
}

}  // namespace clipmoor::pixels::detail
