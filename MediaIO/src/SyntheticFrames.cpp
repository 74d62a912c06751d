#include <algorithm>
#include <cstring>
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
    // What every frame shares is worked out once: tests draw thousands of frames at up to 4K, and
    // the per-pixel arithmetic cost more than the encoders they feed.
    background_ = Bitmap(width, height);
    for (int y = 0; y < height; ++y) {
        std::uint8_t* row = background_.row(y);
        for (int x = 0; x < width; ++x) {
            std::uint8_t* p = row + 4 * x;
            p[0] = static_cast<std::uint8_t>(60 + 120 * y / height);
            p[1] = static_cast<std::uint8_t>(50 + 100 * x / width);
            p[2] = 70;
            p[3] = 255;
        }
    }
    columnBits_.resize(static_cast<std::size_t>(width));
    for (int x = 0; x < width; ++x)
        columnBits_[static_cast<std::size_t>(x)] =
            static_cast<std::uint8_t>(indexBits - 1 - x * indexBits / width);
}

void SyntheticFrames::draw(std::int64_t index, Bitmap& into) const {
    if (into.width() != width_ || into.height() != height_)
        throw std::invalid_argument("bitmap size differs from the frames'");
    const int blocksBottom = std::min(height_, blockHeight(height_));
    // The edge moves about 1/64 of the width per frame and wraps around.
    const int step = 2 * std::max(1, width_ / 128);
    const int edge = static_cast<int>((index * step) % width_) / 2 * 2;
    const int edgeEnd = std::min(width_, edge + 2 * std::max(1, width_ / 64));
    const auto rowBytes = static_cast<std::size_t>(width_) * 4;
    // The blocks: one row drawn, then copied down.
    std::uint8_t* blocks = into.row(0);
    for (int x = 0; x < width_; ++x) {
        const bool on = (index >> columnBits_[static_cast<std::size_t>(x)]) & 1;
        const std::uint8_t level = on ? 235 : 16;
        std::uint8_t* p = blocks + 4 * x;
        p[0] = p[1] = p[2] = level;
        p[3] = 255;
    }
    for (int y = 1; y < blocksBottom; ++y)
        std::memcpy(into.row(y), blocks, rowBytes);
    for (int y = blocksBottom; y < height_; ++y) {
        std::uint8_t* row = into.row(y);
        std::memcpy(row, background_.row(y), rowBytes);
        for (int x = edge; x < edgeEnd; ++x) {
            std::uint8_t* p = row + 4 * x;
            p[0] = 40;
            p[1] = 220;
            p[2] = 250;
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
