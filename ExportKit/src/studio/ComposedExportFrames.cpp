#include "ExportKit/CompositionFrames.h"
#include "ExportKit/PresetExport.h"
#include "RenderCore/RenderComposition.h"

namespace clipmoor {

namespace {

// The reader keeps the composition it reads alive.
class OwningCompositionFrames final : public ComposedFrameReader {
  public:
    OwningCompositionFrames(const RenderPlan& plan, const std::filesystem::path& recording)
        // The writer mixes the sound itself.
        : composition_(RenderComposition::make(plan, recording, false)), frames_(composition_) {}

    int width() const override { return frames_.width(); }
    int height() const override { return frames_.height(); }
    int fps() const override { return frames_.fps(); }
    std::int64_t frameCount() const override { return frames_.frameCount(); }
    ImageView next() override { return frames_.next(); }

  private:
    RenderComposition composition_;
    CompositionFrames frames_;
};

}  // namespace

std::unique_ptr<ComposedFrameReader> composedFrames(const RenderPlan& plan,
                                                    const std::filesystem::path& recording) {
    return std::make_unique<OwningCompositionFrames>(plan, recording);
}

}  // namespace clipmoor
