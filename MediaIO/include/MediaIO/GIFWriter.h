#pragma once
// Streams an animated GIF89a frame by frame into a byte sink: one global colour table (index 255
// transparent), each frame mapped through a colour cache, only the rectangle that changed against
// the picture shown is written, and identical frames merge into one image with the summed delay
// (one frame is held back for that). The layout is fixed byte for byte so that outputs can be
// compared across versions.
//
// One writer per file, used from one thread. A write failure is thrown as std::system_error (the
// caller turns a full disk into "disk_full"); the writer is not used again after an error, and the
// caller discards the partial file.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "MediaIO/ByteSink.h"
#include "MediaIO/GIF.h"

namespace clipmoor {

class GIFWriter {
  public:
    struct Pending {
        std::int64_t x = 0;
        std::int64_t y = 0;
        std::int64_t width = 0;
        std::int64_t height = 0;
        std::vector<std::uint8_t> indices;  // width × height, row by row; 255 keeps what is shown
        std::int64_t delay = 0;             // centiseconds
    };

    // Writes the header. A size outside 1…65535 is a ToolError "internal" (nothing is written);
    // only the first 255 palette colours are used.
    GIFWriter(ByteSink& sink, std::int64_t width, std::int64_t height, std::int64_t fps,
              std::vector<GIF::RGB> palette, std::int64_t tolerance);
    GIFWriter(const GIFWriter&) = delete;
    GIFWriter& operator=(const GIFWriter&) = delete;

    // One frame of width × height BGRA pixels (alpha ignored), in presentation order.
    void add(const std::uint8_t* bgra, std::ptrdiff_t bytesPerRow);
    // Writes the held frame and the trailer, and closes the sink. Call once, after the last frame.
    void finish();

    std::int64_t tolerance() const { return tolerance_; }
    std::int64_t writtenFrames() const { return writtenFrames_; }
    std::int64_t totalCentiseconds() const { return totalCentiseconds_; }

  private:
    std::uint8_t indexOf(std::uint8_t red, std::uint8_t green, std::uint8_t blue);
    void header();
    void flushPending();
    void put(const std::uint8_t* data, std::size_t size);

    ByteSink& sink_;
    std::int64_t width_;
    std::int64_t height_;
    std::int64_t fps_;
    std::int64_t tolerance_;
    std::vector<GIF::RGB> palette_;
    std::vector<std::int16_t> lookup_;
    std::vector<std::uint8_t> canvas_;  // empty before the first frame
    std::vector<std::uint8_t> indices_;
    std::vector<std::uint8_t> changed_;
    std::int64_t frameIndex_ = 0;
    std::optional<Pending> pending_;
    std::int64_t writtenFrames_ = 0;
    std::int64_t totalCentiseconds_ = 0;
    std::int64_t offset_ = 0;
};

}  // namespace clipmoor
