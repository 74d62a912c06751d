#include <algorithm>
#include <stdexcept>

#include "MediaIO/ComposedFrames.h"

namespace clipmoor {

namespace {

// The index blocks fill the top eighth of the picture, one block per bit, most significant first.
// Edges of colour fall on even rows and columns, where 4:2:0 chroma samples them cleanly, so a
// decoded frame can be compared with the drawn one pixel for pixel.
int blockHeight(int height) {
    return std::max(2, height / 16 * 2);
}

}  // namespace

SyntheticFrames::SyntheticFrames(int width, int height, int fps, std::int64_t frameCount)
    : width_(width), height_(height), fps_(fps), frameCount_(frameCount) {
    if (width <= 0 || height <= 0 || fps <= 0 || frameCount < 0)
        throw std::invalid_argument("synthetic frames need a positive size and rate");
    frame_ = Bitmap(width, height);
}

void SyntheticFrames::draw(std::int64_t index, Bitmap& into) const {
    if (into.width() != width_ || into.height() != height_)
        throw std::invalid_argument("bitmap size differs from the frames'");
    const int blocksBottom = blockHeight(height_);
    // The edge moves about 1/64 of the width per frame and wraps around.
    const int step = 2 * std::max(1, width_ / 128);
    const int edge = static_cast<int>((index * step) % width_) / 2 * 2;
    const int edgeWidth = 2 * std::max(1, width_ / 64);
    for (int y = 0; y < height_; ++y) {
        std::uint8_t* row = into.row(y);
        for (int x = 0; x < width_; ++x) {
            std::uint8_t* p = row + 4 * x;
            std::uint8_t b, g, r;
            if (y < blocksBottom) {
                const int bit = indexBits - 1 - x * indexBits / width_;
                const bool on = (index >> bit) & 1;
                b = g = r = on ? 235 : 16;
            } else if (x >= edge && x < edge + edgeWidth) {
                b = 40;
                g = 220;
                r = 250;
            } else {
                b = static_cast<std::uint8_t>(60 + 120 * y / height_);
                g = static_cast<std::uint8_t>(50 + 100 * x / width_);
                r = 70;
            }
            p[0] = b;
            p[1] = g;
            p[2] = r;
            p[3] = 255;
        }
    }
}

ImageView SyntheticFrames::next() {
    if (position_ >= frameCount_)
        return {};
    draw(position_++, frame_);
    return frame_.view();
}

std::int64_t SyntheticFrames::indexShown(const ImageView& picture) {
    if (picture.empty())
        return -1;
    const int y = blockHeight(picture.height) / 2;
    std::int64_t index = 0;
    for (int bit = indexBits - 1; bit >= 0; --bit) {
        const int slot = indexBits - 1 - bit;
        // The middle of the block, away from its edges where encoders blur.
        const int x =
            static_cast<int>((2 * slot + 1) * static_cast<std::int64_t>(picture.width) / (2 * indexBits));
        const std::uint8_t* p = picture.pixel(x, y);
        const int luma = (p[0] + p[1] + p[2]) / 3;
        if (luma > 128)
            index |= std::int64_t{1} << bit;
    }
    return index;
}

}  // namespace clipmoor
