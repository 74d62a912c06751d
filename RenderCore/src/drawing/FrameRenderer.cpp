#include "RenderCore/FrameRenderer.h"

namespace clipmoor {

FrameRenderer::FrameRenderer(const RenderPlan& plan) : plan_(plan) {}

FrameRenderer::FrameRenderer(const RenderPlan& plan, const TextSetter&) : plan_(plan) {}

void FrameRenderer::render(const ImageView&, double, Bitmap& out) const {
    out = Bitmap(plan_.output.width, plan_.output.height);
}

}  // namespace clipmoor
