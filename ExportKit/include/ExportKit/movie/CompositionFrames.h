#pragma once
// The finished frames of a render composition for the movie and GIF writers: the composition's
// ordered stream, drawn ahead on all cores.

#include <cstdint>
#include <stop_token>

#include "MediaIO/ComposedFrames.h"
#include "RenderCore/RenderComposition.h"

namespace clipmoor {

class CompositionFrames final : public ComposedFrameReader {
  public:
    // Opens the recording (its errors are thrown here). `threads` 0: one per core. A stop request
    // ends the reading: once the frames drawn before it were given, next() throws MediaCancelled.
    explicit CompositionFrames(const RenderComposition& composition, int threads = 0,
                               std::stop_token stop = {});

    int width() const override { return width_; }
    int height() const override { return height_; }
    int fps() const override { return fps_; }
    std::int64_t frameCount() const override { return frames_.frameCount(); }
    // Throws the composition's errors: ToolError for a frame that cannot be drawn, MediaCancelled
    // once cancelled; never ends early without one.
    ImageView next() override;

    void cancel() { frames_.cancel(); }

  private:
    int width_;
    int height_;
    int fps_;
    OrderedFrames frames_;
};

}  // namespace clipmoor
