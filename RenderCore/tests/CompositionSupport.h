#pragma once
// Stand-in painters and small plans for the composition's tests: the painter copies the recording's
// frame over the whole output (nearest pixel), so the index blocks of the fixtures read back from
// the finished frame, and it notes what it was asked for.

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <set>
#include <utility>
#include <vector>

#include "RenderCore/Compositor.h"
#include "RenderCore/RenderPlan.h"

namespace clipmoor::testing {

class CopyPainter : public FramePainter {
  public:
    CopyPainter(int width, int height) : width_(width), height_(height) {}

    void render(const ImageView& source, double tMs, Bitmap& out) const override {
        if (out.width() != width_ || out.height() != height_)
            out = Bitmap(width_, height_);
        for (int y = 0; y < height_; ++y) {
            for (int x = 0; x < width_; ++x) {
                const auto* from = source.pixel(x * source.width / width_, y * source.height / height_);
                std::copy(from, from + 4, out.row(y) + 4 * x);
            }
        }
        std::lock_guard lock(mutex_);
        calls_.push_back({tMs, {source.width, source.height}});
    }

    struct Call {
        double tMs;
        std::pair<int, int> sourceSize;
    };
    std::vector<Call> calls() const {
        std::lock_guard lock(mutex_);
        return calls_;
    }

  protected:
    int width_;
    int height_;
    mutable std::mutex mutex_;
    mutable std::vector<Call> calls_;
};

// A plan of the given segments (raw start, raw end, output start, output end) for an output size.
inline RenderPlan planOf(std::vector<EditTimeline::Segment> segments, int width, int height, int fps,
                         Size sourceSize) {
    RenderPlan plan;
    plan.output.width = width;
    plan.output.height = height;
    plan.output.fps = fps;
    plan.timeline.segments = std::move(segments);
    plan.sourceSize = sourceSize;
    return plan;
}

}  // namespace clipmoor::testing
