/*
 * Writes an animated GIF to a byte sink, frame by frame, with one palette for the whole file. add
 * turns a picture into palette indices, compares them with canvas_, the picture a viewer sees at
 * that moment, and keeps the changed rectangle as a pending frame. The pending frame is written
 * when a differing picture arrives, because until then its delay can still grow. finish has to be
 * the last call, since it writes the pending frame and closes the sink.
 */
#include "MediaIO/GIFWriter.h"

#include <algorithm>
#include <limits>
#include <string>
#include <system_error>

#include "DemoCore/errors/ToolError.h"

namespace clipmoor {

using namespace std::string_literals;

namespace {

// 64 levels for each of three channels, 64 * 64 * 64, one cell per key of indexOf.
constexpr std::size_t lookupSize = 262144;
// Marks unchanged pixels in a frame's rectangle; it must stay equal to the \xFF byte that
// flushPending writes after the delay.
constexpr std::uint8_t transparent = 255;

// A squared distance in which green weighs most and blue least. Its maximum, 9 * 255 * 255 =
// 585225, fits an int; the tolerance is compared on this same squared scale.
int distance(int red, int green, int blue, const GIF::RGB& p) {
    const int r = red - p.red;
    const int g = green - p.green;
    const int b = blue - p.blue;
    return 3 * r * r + 4 * g * g + 2 * b * b;
}

// The low byte goes first: 300 is written as 0x2C, 0x01.
void putShort(std::string& out, std::int64_t value) {
    out.push_back(static_cast<char>(value & 0xFF));
    out.push_back(static_cast<char>((value >> 8) & 0xFF));
}

}  // namespace

GIFWriter::GIFWriter(ByteSink& sink, std::int64_t width, std::int64_t height, std::int64_t fps,
                     std::vector<GIF::RGB> palette, std::int64_t tolerance)
    : sink_(sink),
      width_(width),
      height_(height),
      fps_(fps),
      tolerance_(tolerance),
      palette_(std::move(palette)),
      lookup_(lookupSize, -1) {
    // Sizes are stored in 16 bits, so larger ones are refused before the header is written.
    if (width < 1 || width > 65535 || height < 1 || height > 65535) {
        throw ToolError(std::string(codes::internal), "A GIF is 1 to 65535 pixels on each side, not " +
                                                          std::to_string(width) + "×" +
                                                          std::to_string(height) + ".");
    }
    if (palette_.size() > static_cast<std::size_t>(GIF::colorLimit))
        palette_.resize(GIF::colorLimit);
    header();
}

void GIFWriter::put(const std::uint8_t* data, std::size_t size) {
    while (size > 0) {
        // writeAt gets its size as an int, so large data goes out in pieces of at most 1 << 30
        // bytes.
        const int chunk = static_cast<int>(std::min<std::size_t>(size, 1 << 30));
        const int wrote = sink_.writeAt(offset_, data, chunk);
        if (wrote < 0)
            throw std::system_error(-wrote, std::generic_category(), "Could not write the GIF");
        offset_ += chunk;
        data += chunk;
        size -= static_cast<std::size_t>(chunk);
    }
}

void GIFWriter::header() {
    std::string out = "GIF89a";
    putShort(out, width_);
    putShort(out, height_);
    // The s suffix keeps the zero bytes; a plain literal would end at the first one.
    out += "\xF7\x00\x00"s;
    // The table has 256 entries whatever the palette's size; unused places get a default RGB.
    for (std::size_t i = 0; i < 256; ++i) {
        const GIF::RGB color = i < palette_.size() ? palette_[i] : GIF::RGB{};
        out.push_back(static_cast<char>(color.red));
        out.push_back(static_cast<char>(color.green));
        out.push_back(static_cast<char>(color.blue));
    }
    out += "\x21\xFF\x0BNETSCAPE2.0\x03\x01\x00\x00\x00"s;
    put(reinterpret_cast<const std::uint8_t*>(out.data()), out.size());
}

// Colors that agree in the upper six bits of each channel share one cached answer. It is worked
// out for the middle of their cell, so it does not depend on which color came first: reds 200 to
// 203 are matched as 202. An empty palette gives index 0.
std::uint8_t GIFWriter::indexOf(std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
    const std::size_t key = (static_cast<std::size_t>(red >> 2) << 12) |
                            (static_cast<std::size_t>(green >> 2) << 6) | static_cast<std::size_t>(blue >> 2);
    std::int16_t& cached = lookup_[key];
    if (cached < 0) {
        const int r = (red & ~3) + 2;
        const int g = (green & ~3) + 2;
        const int b = (blue & ~3) + 2;
        int best = 0;
        int bestDistance = std::numeric_limits<int>::max();
        for (std::size_t i = 0; i < palette_.size(); ++i) {
            const int d = distance(r, g, b, palette_[i]);
            if (d < bestDistance) {
                bestDistance = d;
                best = static_cast<int>(i);
            }
        }
        cached = static_cast<std::int16_t>(best);
    }
    return static_cast<std::uint8_t>(cached);
}

void GIFWriter::add(const std::uint8_t* bgra, std::ptrdiff_t bytesPerRow) {
    // frameIndex_ also counts pictures that turn out unchanged, so the delays keep adding up to
    // the source's time.
    const std::int64_t delay = GIF::frameDelay(frameIndex_, fps_);
    ++frameIndex_;
    const auto pixels = static_cast<std::size_t>(width_ * height_);
    const bool first = canvas_.empty();
    indices_.resize(pixels);
    // The first picture has no canvas to compare with, so each pixel counts as changed and the
    // rectangle covers the full size.
    changed_.assign(pixels, first ? 1 : 0);

    // The bounds start inside out; a maxX still at -1 after the loop means that nothing changed.
    std::int64_t minX = width_, minY = height_, maxX = -1, maxY = -1;
    for (std::int64_t y = 0; y < height_; ++y) {
        const std::uint8_t* pixel = bgra + y * bytesPerRow;
        const std::size_t rowStart = static_cast<std::size_t>(y * width_);
        bool rowChanged = false;
        std::int64_t rowMin = width_, rowMax = -1;
        for (std::int64_t x = 0; x < width_; ++x, pixel += 4) {
            const std::size_t pos = rowStart + static_cast<std::size_t>(x);
            const std::uint8_t idx = indexOf(pixel[2], pixel[1], pixel[0]);
            indices_[pos] = idx;
            if (!first) {
                const std::uint8_t old = canvas_[pos];
                if (old == idx)
                    continue;
                const GIF::RGB shown = old < palette_.size() ? palette_[old] : GIF::RGB{};
                // The new pixel is compared with the color on show, not with the previous picture,
                // so a slow fade cannot drift further than the tolerance. The old index is kept
                // because indices_ becomes the next canvas.
                if (distance(pixel[2], pixel[1], pixel[0], shown) <= tolerance_) {
                    indices_[pos] = old;
                    continue;
                }
                changed_[pos] = 1;
            }
            rowChanged = true;
            rowMin = std::min(rowMin, x);
            rowMax = x;
        }
        if (rowChanged) {
            minX = std::min(minX, rowMin);
            maxX = std::max(maxX, rowMax);
            minY = std::min(minY, y);
            maxY = y;
        }
    }

    // An unchanged picture lengthens the pending frame and writes nothing.
    if (maxX < 0) {
        if (pending_)
            pending_->delay += delay;
        return;
    }
    flushPending();
    Pending next;
    next.x = minX;
    next.y = minY;
    next.width = maxX - minX + 1;
    next.height = maxY - minY + 1;
    next.delay = delay;
    // Unchanged pixels stay transparent, so what is below them still shows, and the long runs of
    // one index pack well in lzw.
    next.indices.assign(static_cast<std::size_t>(next.width * next.height), transparent);
    for (std::int64_t y = 0; y < next.height; ++y) {
        const std::size_t source = static_cast<std::size_t>((minY + y) * width_ + minX);
        std::uint8_t* target = next.indices.data() + y * next.width;
        for (std::int64_t x = 0; x < next.width; ++x) {
            if (changed_[source + static_cast<std::size_t>(x)])
                target[x] = indices_[source + static_cast<std::size_t>(x)];
        }
    }
    pending_ = std::move(next);
    // The old canvas becomes the buffer for the next picture's indices, which saves an allocation.
    canvas_.swap(indices_);
}

void GIFWriter::flushPending() {
    if (!pending_)
        return;
    Pending frame = std::move(*pending_);
    // Cleared before writing, so a failed write does not leave the frame to be written a second
    // time.
    pending_.reset();
    // No frame is written shorter than 2 centiseconds: at 100 fps each delay of 1 becomes 2, and
    // the total counts the written value.
    const std::int64_t delay = std::max<std::int64_t>(frame.delay, 2);
    std::string block = "\x21\xF9\x04\x05"s;
    putShort(block, delay);
    block += "\xFF\x00\x2C"s;
    putShort(block, frame.x);
    putShort(block, frame.y);
    putShort(block, frame.width);
    putShort(block, frame.height);
    block.push_back('\0');
    block += GIF::lzw(frame.indices);
    put(reinterpret_cast<const std::uint8_t*>(block.data()), block.size());
    ++writtenFrames_;
    totalCentiseconds_ += delay;
}

void GIFWriter::finish() {
    flushPending();
    const std::uint8_t trailer = 0x3B;
    put(&trailer, 1);
    // Closing can still report a write error, so its result is checked like that of a write.
    if (const int closed = sink_.close(); closed < 0)
        throw std::system_error(-closed, std::generic_category(), "Could not write the GIF");
}

}  // namespace clipmoor
