#pragma once
// Decoded video frames one after another, as FrameReader delivers them from a file. Code that
// samples or analyses frames takes this interface, so its tests can use FakeFrameSource.

#include <optional>
#include <utility>
#include <vector>

#include "MediaIO/Bitmap.h"

namespace clipmoor {

class FrameSource {
  public:
    virtual ~FrameSource() = default;
    // The next frame; false once every frame was delivered. Throws on damaged data.
    virtual bool next() = 0;
    virtual double timeMs() const = 0;  // of the current frame
    virtual int width() const = 0;
    virtual int height() const = 0;
    // The current frame as premultiplied BGRA, at its own size or area-scaled to width × height.
    virtual void convert(Bitmap& into, int width = 0, int height = 0) const = 0;
};

// Frames held in memory, with their times; optionally failing like a damaged file at one frame.
class FakeFrameSource final : public FrameSource {
  public:
    explicit FakeFrameSource(std::vector<std::pair<double, Bitmap>> frames,
                             std::optional<std::size_t> failAt = {});

    bool next() override;
    double timeMs() const override;
    int width() const override;
    int height() const override;
    void convert(Bitmap& into, int width = 0, int height = 0) const override;

    // Frames turned into pixels so far (to check that skipped frames are never converted).
    int conversions() const { return conversions_; }

  private:
    std::vector<std::pair<double, Bitmap>> frames_;
    std::optional<std::size_t> failAt_;
    std::size_t position_ = 0;  // one past the current frame
    mutable int conversions_ = 0;
};

}  // namespace clipmoor
