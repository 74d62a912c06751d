#pragma once
// Decodes the first video track of a file frame by frame, in the order the file delivers them.
// Times are milliseconds on the file's own timeline: edit lists applied, never shifted to start at
// zero. A frame is turned into pixels only when asked (kept frames only), in one scaler call from
// the stream's YUV (its own matrix and range) to premultiplied BGRA, optionally area-scaled. Pixels
// come in the stored orientation; `rotationDegrees` says how to show them.
//
// Any decoding error or damaged frame fails the reader: a short read is never reported as complete.
// Blocking; one reader belongs to one thread at a time.

#include <cstdint>
#include <filesystem>
#include <memory>

#include "MediaIO/Bitmap.h"
#include "MediaIO/FrameSource.h"
#include "MediaIO/MediaFile.h"

struct AVFrame;

namespace clipmoor {

// A decoded frame kept past the reader's next(): shares the decoder's picture without a copy.
class HeldFrame {
  public:
    double timeMs = 0;
    double durationMs = 0;  // 0 when the file does not say
    int width = 0;          // stored size
    int height = 0;
    bool valid() const { return frame_ != nullptr; }

  private:
    friend class FrameReader;
    std::shared_ptr<AVFrame> frame_;
};

class FrameReader final : public FrameSource {
  public:
    // Throws MediaFile's errors, and ToolError "bad_request" "<file name> has no video track.".
    explicit FrameReader(const std::filesystem::path& file, MediaOpenOptions options = {});
    ~FrameReader();
    FrameReader(const FrameReader&) = delete;
    FrameReader& operator=(const FrameReader&) = delete;

    // Decodes the next frame; false once every frame was delivered. Throws ToolError "bad_request"
    // "Decoding failed: …" for damaged data, or the interrupt's error.
    bool next() override;

    // The current frame (after next() returned true).
    double timeMs() const override;
    // How long the current frame is shown, in ms (0 when the file does not say).
    double durationMs() const;
    int width() const override;  // stored size of the current frame
    int height() const override;

    // The current frame as premultiplied BGRA, at its own size or area-scaled to width × height.
    Bitmap bitmap(int width = 0, int height = 0) const;
    // The same into a bitmap that is reused when it already has the size.
    void convert(Bitmap& into, int width = 0, int height = 0) const override;

    // Keeps the current frame; converts a kept frame like the current one.
    HeldFrame hold() const;
    void convert(const HeldFrame& frame, Bitmap& into, int width = 0, int height = 0) const;

    // Clockwise turn that shows the stored pictures upright (0, 90, 180, 270).
    int rotationDegrees() const;
    // The frame rate the track declares (0 when unknown).
    double nominalFps() const;

    // Moves to the key frame at or before t; the next frame decoded is that key frame (or the first
    // frame when none lies before t).
    void seek(double tMs);

    const MediaFile& file() const;

    struct State;

  private:
    std::unique_ptr<State> state_;
};

}  // namespace clipmoor
