/*
 * Holds pictures as rows of four bytes per pixel without padding, and makes copies, smaller
 * versions and quarter turns of them. The operations return new bitmaps and leave the source as it
 * was, except premultiply(), which works in place. A bitmap that was moved from is empty, with
 * zero sizes and no bytes.
 */
#include "MediaIO/Bitmap.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <stdexcept>

namespace clipmoor {

Bitmap::Bitmap(int width, int height) {
    if (width < 0 || height < 0)
        throw std::invalid_argument("negative bitmap size");
    // Worked out in 64 bits, since width * 4 * height can exceed an int long before it exceeds
    // memory. The limit keeps offsets within ptrdiff_t.
    const auto bytes = static_cast<std::uint64_t>(width) * 4u * static_cast<std::uint64_t>(height);
    if (bytes > static_cast<std::uint64_t>(std::numeric_limits<std::ptrdiff_t>::max() / 2)) {
        throw std::invalid_argument("bitmap too large");
    }
    width_ = width;
    height_ = height;
    stride_ = static_cast<std::ptrdiff_t>(width) * 4;
    bytes_.assign(static_cast<std::size_t>(bytes), 0);
}

// The sizes are zeroed along with the bytes, so that the moved-from bitmap does not claim rows it
// no longer has.
Bitmap::Bitmap(Bitmap&& other) noexcept
    : width_(std::exchange(other.width_, 0)),
      height_(std::exchange(other.height_, 0)),
      stride_(std::exchange(other.stride_, 0)),
      bytes_(std::move(other.bytes_)) {
    other.bytes_.clear();
}

Bitmap& Bitmap::operator=(Bitmap&& other) noexcept {
    if (this != &other) {
        width_ = std::exchange(other.width_, 0);
        height_ = std::exchange(other.height_, 0);
        stride_ = std::exchange(other.stride_, 0);
        bytes_ = std::move(other.bytes_);
        other.bytes_.clear();
    }
    return *this;
}

Bitmap Bitmap::copy(const ImageView& view) {
    Bitmap result(view.width, view.height);
    // Row by row, because the view's rows may lie further apart than its width while the copy's
    // are packed.
    for (int y = 0; y < view.height; ++y) {
        std::memcpy(result.row(y), view.row(y), static_cast<std::size_t>(view.width) * 4);
    }
    return result;
}

// Shrinks but does not enlarge: a picture that fits, or a limit of zero or less, gives a plain
// copy.
Bitmap Bitmap::scaledToFit(int maxSide) const {
    const int longer = std::max(width_, height_);
    if (maxSide <= 0 || longer <= maxSide)
        return *this;
    const double factor = static_cast<double>(maxSide) / longer;
    // The floor of 1 keeps the short side of a very long, thin picture from rounding to nothing.
    const int width = std::max(1, static_cast<int>(std::lround(width_ * factor)));
    const int height = std::max(1, static_cast<int>(std::lround(height_ * factor)));
    Bitmap out(width, height);
    // Each output pixel averages the source pixels whose centres fall in its area.
    for (int y = 0; y < height; ++y) {
        // Integer bounds make neighbouring areas meet without gap or overlap: 5 rows shrunk to 2
        // give rows 0 to 1 and rows 2 to 4.
        const int top = static_cast<int>(static_cast<long long>(y) * height_ / height);
        const int bottom =
            std::max(top + 1, static_cast<int>(static_cast<long long>(y + 1) * height_ / height));
        std::uint8_t* target = out.row(y);
        for (int x = 0; x < width; ++x) {
            const int left = static_cast<int>(static_cast<long long>(x) * width_ / width);
            const int right =
                std::max(left + 1, static_cast<int>(static_cast<long long>(x + 1) * width_ / width));
            std::uint32_t sum[4] = {0, 0, 0, 0};
            for (int sy = top; sy < bottom; ++sy) {
                const std::uint8_t* source = row(sy) + 4 * left;
                for (int sx = left; sx < right; ++sx, source += 4) {
                    for (int c = 0; c < 4; ++c)
                        sum[c] += source[c];
                }
            }
            const std::uint32_t count = static_cast<std::uint32_t>((bottom - top) * (right - left));
            // Adding half the count rounds to nearest: a sum of 10 over 4 pixels gives (10 + 2) /
            // 4 = 3.
            for (int c = 0; c < 4; ++c)
                target[4 * x + c] = static_cast<std::uint8_t>((sum[c] + count / 2) / count);
        }
    }
    return out;
}

Bitmap Bitmap::rotated(int clockwiseDegrees) const {
    // Brings negative and large angles into 0 to 359, so -90 becomes 270. An angle that is not a
    // multiple of 90 passes through the loop below as an unturned copy.
    const int turn = ((clockwiseDegrees % 360) + 360) % 360;
    if (turn == 0)
        return *this;
    const bool quarter = turn == 90 || turn == 270;
    Bitmap out(quarter ? height_ : width_, quarter ? width_ : height_);
    for (int y = 0; y < height_; ++y) {
        const auto* source = reinterpret_cast<const std::uint32_t*>(row(y));
        for (int x = 0; x < width_; ++x) {
            int tx = x, ty = y;
            // In a picture 3 wide and 2 high, the top left pixel lands at x 1, y 0 for 90 degrees
            // and at x 0, y 2 for 270.
            if (turn == 90) {
                tx = height_ - 1 - y;
                ty = x;
            } else if (turn == 180) {
                tx = width_ - 1 - x;
                ty = height_ - 1 - y;
            } else if (turn == 270) {
                tx = y;
                ty = width_ - 1 - x;
            }
            reinterpret_cast<std::uint32_t*>(out.row(ty))[tx] = source[x];
        }
    }
    return out;
}

// Must run once per picture, as a second pass would darken it again. A colour of 200 at alpha 128
// becomes (200 * 128 + 127) / 255 = 100.
void premultiply(Bitmap& bitmap) {
    for (int y = 0; y < bitmap.height(); ++y) {
        std::uint8_t* p = bitmap.row(y);
        for (int x = 0; x < bitmap.width(); ++x, p += 4) {
            const unsigned alpha = p[3];
            if (alpha == 255)
                continue;
            for (int c = 0; c < 3; ++c)
                p[c] = static_cast<std::uint8_t>((p[c] * alpha + 127) / 255);
        }
    }
}

}  // namespace clipmoor
