#pragma once
// A coarse measure of how much of the screen changed between two images, on 64x64 grey thumbnails:
// the studio and the media studio use it to tell where the picture of a recording changes.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace clipmoor {

enum class PixelFormat : std::uint8_t {
    invalid,
    bgra8Premultiplied,  // 4 bytes per pixel: blue, green, red, alpha; colours premultiplied by alpha
    grey8,               // 1 byte per pixel: 0 black, 255 white
};

// An image over bytes its caller owns: `height` rows of `width` pixels, each row starting
// `bytesPerRow` bytes after the previous one.
struct PixelView {
    std::size_t width = 0;
    std::size_t height = 0;
    std::size_t bytesPerRow = 0;
    PixelFormat format = PixelFormat::invalid;
    std::span<const std::uint8_t> bytes;
};

namespace FrameDiff {

// Thumbnail width and height in pixels.
inline constexpr std::size_t side = 64;
// Grey-level difference that a pixel must exceed to count as changed.
inline constexpr int threshold = 24;

// 64 rows of 64 grey levels (0 black, 255 white), rows packed.
using Thumbnail = std::array<std::uint8_t, side * side>;

// The image scaled to 64x64 (aspect ratio not kept) by averaging the exact source area each thumbnail
// pixel covers, in grey (luma 0.299 R + 0.587 G + 0.114 B, rounded to nearest). Premultiplied colours
// are taken as they are, which is the image drawn over black. Absent when the image is empty, has no
// valid format, its rows do not fit `bytesPerRow`, its bytes are too few, or a side exceeds 2^20.
std::optional<Thumbnail> thumbnail(const PixelView& image);

// The changed fraction of the two images' thumbnails, from 0 to 1; 0 when either has none.
double changedFraction(const PixelView& a, const PixelView& b);

// The fraction of positions where two thumbnails differ by more than `threshold`; 0 when the first
// is empty or the lengths differ.
double changedFraction(std::span<const std::uint8_t> thumbnailsA, std::span<const std::uint8_t> thumbnailsB);

}  // namespace FrameDiff
}  // namespace clipmoor
