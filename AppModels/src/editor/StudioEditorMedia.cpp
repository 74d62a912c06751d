#include "AppModels/editor/StudioEditorMedia.h"

#include "ExportKit/studio/AudioChecks.h"
#include "RenderCore/RenderComposition.h"

namespace clipmoor {

LoadedTake StudioEditorMedia::loadTake(const std::string& takeId) {
    return d_.studio.loadTake(takeId);
}

RenderDocument StudioEditorMedia::loadDocument(const LoadedTake& take) {
    return d_.studio.documents().load(take);
}

RenderDocument StudioEditorMedia::saveDocument(const LoadedTake& take, const RenderDocument& document) {
    return d_.studio.documents().save(take, document);
}

std::vector<std::string> StudioEditorMedia::defaultPresets(const TakeLog& log) {
    return MediaStudio::defaultPresets(log);
}

RenderPlan StudioEditorMedia::previewPlan(const LoadedTake& take, const RenderDocument& document) {
    const PreviewInputs inputs{d_.studio.sourceSize(take), d_.studio.resultRects(take), d_.home};
    return clipmoor::previewPlan(take.log, document, inputs, d_.music, d_.audioSources, *d_.text);
}

std::shared_ptr<const PlayerItem> StudioEditorMedia::playerItem(const LoadedTake& take,
                                                                const RenderPlan& plan) {
    auto composition =
        std::make_shared<const RenderComposition>(RenderComposition::make(plan, take.recording(), true));
    auto item = std::make_shared<PlayerItem>();
    item->durationMs = plan.durationMs();
    item->composition = std::move(composition);
    return item;
}

}  // namespace clipmoor
