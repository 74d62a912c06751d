/*
 * Copies the composition's output size and rate once, then hands out its rendered frames, each
 * next() forwarding to the frames_ member.
 */
#include "ExportKit/movie/CompositionFrames.h"

namespace clipmoor {

CompositionFrames::CompositionFrames(const RenderComposition& composition, int threads, std::stop_token stop)
    : width_(composition.plan().output.width),
      height_(composition.plan().output.height),
      fps_(composition.fps()),
      frames_(composition, threads, std::move(stop)) {}

ImageView CompositionFrames::next() {
    return frames_.next();
}

}  // namespace clipmoor
