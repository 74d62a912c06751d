#pragma once
// Pictures in memory: premultiplied BGRA, 8 bits per channel, rows from the top, each row `stride`
// bytes (a multiple of 4). This is cairo's ARGB32 layout on a little-endian machine, so a cairo image
// surface can wrap a Bitmap's bytes without a copy.

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace clipmoor {

// A view of pixels owned by someone else.
struct ImageView {
    const std::uint8_t* data = nullptr;
    int width = 0;
    int height = 0;
    std::ptrdiff_t stride = 0;  // bytes from one row to the next

    const std::uint8_t* row(int y) const { return data + stride * y; }
    const std::uint8_t* pixel(int x, int y) const { return row(y) + 4 * x; }
    bool empty() const { return !data || width <= 0 || height <= 0; }
};

class Bitmap {
  public:
    Bitmap() = default;
    // A picture of the size, every pixel transparent black. Throws std::invalid_argument for a
    // negative size or one whose bytes do not fit in memory's arithmetic.
    Bitmap(int width, int height);
    Bitmap(const Bitmap&) = default;
    Bitmap& operator=(const Bitmap&) = default;
    // A picture moved from is empty (0 × 0), never a size without pixels.
    Bitmap(Bitmap&& other) noexcept;
    Bitmap& operator=(Bitmap&& other) noexcept;

    int width() const { return width_; }
    int height() const { return height_; }
    std::ptrdiff_t stride() const { return stride_; }
    std::uint8_t* data() { return bytes_.data(); }
    const std::uint8_t* data() const { return bytes_.data(); }
    std::uint8_t* row(int y) { return bytes_.data() + stride_ * y; }
    const std::uint8_t* row(int y) const { return bytes_.data() + stride_ * y; }
    ImageView view() const { return {bytes_.data(), width_, height_, stride_}; }
    bool empty() const { return width_ == 0 || height_ == 0; }

    // The picture turned clockwise by 0, 90, 180 or 270 degrees.
    Bitmap rotated(int clockwiseDegrees) const;
    // The picture made smaller so that its longer side is at most `maxSide` (its shape kept, each
    // pixel the average of the area it covers); a copy when it fits already.
    Bitmap scaledToFit(int maxSide) const;
    // Copies a view into a new bitmap.
    static Bitmap copy(const ImageView& view);

  private:
    int width_ = 0;
    int height_ = 0;
    std::ptrdiff_t stride_ = 0;
    std::vector<std::uint8_t> bytes_;
};

// Turns straight (unassociated) alpha into premultiplied alpha in place.
void premultiply(Bitmap& bitmap);

}  // namespace clipmoor
