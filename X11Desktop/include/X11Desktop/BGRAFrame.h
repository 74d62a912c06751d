#pragma once
// One picture in memory: premultiplied BGRA, 8 bits a channel (byte order B, G, R, A), rows of
// `stride` bytes from the top.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace clipmoor {

struct BGRAFrame {
    int width = 0;
    int height = 0;
    std::size_t stride = 0;
    std::vector<std::uint8_t> bytes;

    // A black, opaque picture with tightly packed rows.
    static BGRAFrame black(int width, int height);
    // Makes this picture black and opaque at the given size, keeping its memory where it can.
    void fillBlack(int width, int height);
    // Makes this picture black at the given size with its memory resident at once, in large pages
    // where the system offers them: a recorder's frames then cost no page faults while it films
    // (a 1920x1080 picture is 2,000 of them in small pages).
    void fillBlackResident(int width, int height);
    // Gives this picture the size with tightly packed rows, keeping its memory where it can; the
    // pixels are whatever the memory held, for a caller that writes every one of them.
    void setSize(int width, int height);

    std::uint8_t* row(int y) { return bytes.data() + static_cast<std::size_t>(y) * stride; }
    const std::uint8_t* row(int y) const { return bytes.data() + static_cast<std::size_t>(y) * stride; }
    // The pixel at (x, y) as 0xAARRGGBB.
    std::uint32_t pixel(int x, int y) const;
};

// Copies a row of pixels whose alpha byte means nothing (a depth-24 window's) as opaque ones; the
// same as composing them over black.
void copyOpaqueRow(const std::uint8_t* in, std::uint8_t* out, int width);

}  // namespace clipmoor
