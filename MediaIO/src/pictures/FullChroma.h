#pragma once
// BGRA pictures into the planar Y, Cb, Cr an encoder takes at full chroma resolution (4:4:4), with the
// limited-range BT.709 matrix the movies are tagged with, rounded to nearest. Alpha is not read: the
// pictures filmed and exported are opaque. swscale's general path spends several milliseconds on a
// 1920x1080 picture, a third of a frame period at 60 fps; this one a fraction of that.

#include <cstdint>

#include "MediaIO/Bitmap.h"

namespace clipmoor::pictures {

struct PlanarYUV {
    std::uint8_t* planes[3] = {nullptr, nullptr, nullptr};  // Y, Cb, Cr, each the picture's size
    int strides[3] = {0, 0, 0};
};

// Converts rows [firstRow, firstRow + rows) of `picture` into the same rows of `out`.
void bgraToYUV444(const ImageView& picture, const PlanarYUV& out, int firstRow, int rows);

}  // namespace clipmoor::pictures
