#pragma once
// The finished pictures of one render, in order: what the movie and GIF writers encode. The
// compositor provides the real reader; SyntheticFrames draws a known pattern for tests and
// benchmarks (every frame tells its index, so a dropped, doubled or reordered frame shows).

#include <cstdint>
#include <vector>

#include "MediaIO/Bitmap.h"

namespace clipmoor {

class ComposedFrameReader {
  public:
    virtual ~ComposedFrameReader() = default;

    // The output size (pixels) and rate of the render; every frame has this size.
    virtual int width() const = 0;
    virtual int height() const = 0;
    virtual int fps() const = 0;
    // How many frames the render holds: floor(fps × duration).
    virtual std::int64_t frameCount() const = 0;

    // The next frame as premultiplied opaque BGRA at width() × height(); an empty view once every
    // frame was given. The view stays valid until the next call. Throws when a frame cannot be made.
    virtual ImageView next() = 0;
};

// A moving pattern whose frame i shows i in binary as a row of black and white blocks across the
// top, a bright edge that moves right by a fixed step every frame, and a soft gradient behind.
class SyntheticFrames final : public ComposedFrameReader {
  public:
    // Throws std::invalid_argument for a size or rate that is not positive.
    SyntheticFrames(int width, int height, int fps, std::int64_t frameCount);

    int width() const override { return width_; }
    int height() const override { return height_; }
    int fps() const override { return fps_; }
    std::int64_t frameCount() const override { return frameCount_; }
    ImageView next() override;

    // Frame `index` drawn into `into` (which must have the reader's size); pure.
    void draw(std::int64_t index, Bitmap& into) const;
    // The index a picture of this pattern shows (decoded from its blocks), read back after encoding.
    static std::int64_t indexShown(const ImageView& picture);

    static constexpr int indexBits = 16;

  private:
    int width_;
    int height_;
    int fps_;
    std::int64_t frameCount_;
    std::int64_t position_ = 0;
    Bitmap frame_;
    Bitmap background_;                     // the gradient behind, drawn once
    std::vector<std::uint8_t> columnBits_;  // the index bit each column of the blocks shows
};

}  // namespace clipmoor
