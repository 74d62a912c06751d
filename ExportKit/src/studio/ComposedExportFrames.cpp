#include "ExportKit/movie/CompositionFrames.h"
#include "ExportKit/studio/PresetExport.h"
#include "RenderCore/RenderComposition.h"

namespace clipmoor {

std::unique_ptr<ComposedFrameReader> composedFrames(const RenderPlan& plan,
                                                    const std::filesystem::path& recording) {
    // Without sound: the movie writer mixes the soundtrack itself. The reader keeps its own copy of
    // the composition.
    return std::make_unique<CompositionFrames>(RenderComposition::make(plan, recording, false));
}

}  // namespace clipmoor
