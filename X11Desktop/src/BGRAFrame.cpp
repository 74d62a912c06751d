#include "X11Desktop/BGRAFrame.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

namespace clipmoor {

BGRAFrame BGRAFrame::black(int width, int height) {
    BGRAFrame frame;
    frame.fillBlack(width, height);
    return frame;
}

void BGRAFrame::setSize(int newWidth, int newHeight) {
    width = std::max(newWidth, 0);
    height = std::max(newHeight, 0);
    stride = static_cast<std::size_t>(width) * 4;
    bytes.resize(stride * static_cast<std::size_t>(height));
}

void BGRAFrame::fillBlack(int newWidth, int newHeight) {
    setSize(newWidth, newHeight);
    if (bytes.empty())
        return;
    // One row pixel by pixel, then whole-row copies.
    const std::uint32_t opaqueBlack = 0xFF000000;
    auto* out = bytes.data();
    for (int x = 0; x < width; ++x)
        std::memcpy(out + static_cast<std::size_t>(x) * 4, &opaqueBlack, 4);
    for (int y = 1; y < height; ++y)
        std::memcpy(row(y), out, stride);
}

// A plain loop for the vectoriser, whose cautious -O2 cost model leaves it scalar: a recorder runs it
// over every pixel of every frame.
#pragma GCC push_options
#pragma GCC optimize("O3")
void copyOpaqueRow(const std::uint8_t* __restrict in, std::uint8_t* __restrict out, int width) {
    for (int x = 0; x < width; ++x) {
        std::uint32_t pixel;
        std::memcpy(&pixel, in + 4 * x, 4);
        pixel |= 0xFF000000;
        std::memcpy(out + 4 * x, &pixel, 4);
    }
}
#pragma GCC pop_options

void BGRAFrame::fillBlackResident(int newWidth, int newHeight) {
    const std::size_t size = static_cast<std::size_t>(std::max(newWidth, 0)) * 4 *
                             static_cast<std::size_t>(std::max(newHeight, 0));
    bytes.reserve(size);
    const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    const auto start = (reinterpret_cast<std::uintptr_t>(bytes.data()) + page - 1) / page * page;
    const auto end = (reinterpret_cast<std::uintptr_t>(bytes.data()) + bytes.capacity()) / page * page;
    if (end > start) {
        // Advice only: a kernel without either leaves the pages to fault in as they are written.
        madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE);
        madvise(reinterpret_cast<void*>(start), end - start, MADV_POPULATE_WRITE);
    }
    fillBlack(newWidth, newHeight);
}

std::uint32_t BGRAFrame::pixel(int x, int y) const {
    const std::uint8_t* p = row(y) + static_cast<std::size_t>(x) * 4;
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

}  // namespace clipmoor
