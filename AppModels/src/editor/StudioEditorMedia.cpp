/*
 * Serves the review editor's media requests by passing them to the studio, its document store and
 * the render functions, with the dependencies held in d_. Most methods only forward, but saving
 * also reports the take through a callback, and playback keeps state between calls. For playback,
 * playerItem gets the recording's probe facts and sprites from reusedFor, then builds the
 * composition from them and the plan. Those reused entries sit in one map guarded by a mutex and
 * are made anew once the recording on disk changes.
 */
#include "AppModels/editor/StudioEditorMedia.h"

#include "ExportKit/studio/AudioChecks.h"
#include "MediaIO/MediaProbe.h"
#include "RenderCore/RenderComposition.h"

namespace clipmoor {

LoadedTake StudioEditorMedia::loadTake(const std::string& takeId) {
    return d_.studio.loadTake(takeId);
}

RenderDocument StudioEditorMedia::loadDocument(const LoadedTake& take) {
    return d_.studio.documents().load(take);
}

// Returns the document as the store gives it back, which the caller should take over in place of
// the one it passed in.
RenderDocument StudioEditorMedia::saveDocument(const LoadedTake& take, const RenderDocument& document) {
    RenderDocument stored = d_.studio.documents().save(take, document);
    // Reached only when the save did not throw, so a failed save is never reported as saved.
    if (d_.saved)
        d_.saved(take.log.takeId);
    return stored;
}

std::vector<std::string> StudioEditorMedia::defaultPresets(const TakeLog& log) {
    return MediaStudio::defaultPresets(log);
}

RenderPlan StudioEditorMedia::previewPlan(const LoadedTake& take, const RenderDocument& document) {
    const PreviewInputs inputs{d_.studio.sourceSize(take), d_.studio.resultRects(take), d_.home};
    // The qualification is needed: inside the class the plain name finds this member, which hides
    // the free function.
    return clipmoor::previewPlan(take.log, document, inputs, d_.music, d_.audioSources, *d_.text);
}

namespace {

// Editors open at once: past this the reused probes and sprites start again.
constexpr std::size_t reusedRecordings = 8;

}  // namespace

// An entry is good as long as the recording's size and modification time both match. A recording
// rewritten under the same path therefore gets new facts and new sprites.
std::shared_ptr<StudioEditorMedia::Reused> StudioEditorMedia::reusedFor(
    const std::filesystem::path& recording) {
    std::error_code error;
    const std::uintmax_t bytes = std::filesystem::file_size(recording, error);
    // If the size cannot be read, its error is kept and the time is not asked for. Either failure
    // skips the lookup below, so an old entry is not handed out for a file whose state is unknown.
    const std::filesystem::file_time_type modified =
        error ? std::filesystem::file_time_type{} : std::filesystem::last_write_time(recording, error);
    // Held through the probe as well, so two callers asking for the same new recording probe it
    // once. Callers for other recordings wait meanwhile.
    std::lock_guard lock(reusedMutex_);
    if (!error) {
        const auto found = reused_.find(recording);
        if (found != reused_.end() && found->second->bytes == bytes && found->second->modified == modified)
            return found->second;
    }
    auto fresh = std::make_shared<Reused>();
    fresh->bytes = bytes;
    fresh->modified = modified;
    fresh->facts = MediaProbe::facts(recording);  // a file that cannot be read throws its own error here
    // With eight entries held, adding another empties the map first and leaves just the new one.
    // Items handed out earlier stay valid, since their holders share ownership.
    if (reused_.size() >= reusedRecordings)
        reused_.clear();
    // Assignment, not insertion, so that an outdated entry for the same path is replaced.
    reused_[recording] = fresh;
    return fresh;
}

std::shared_ptr<const PlayerItem> StudioEditorMedia::playerItem(const LoadedTake& take,
                                                                const RenderPlan& plan) {
    const std::filesystem::path recording = take.recording();
    const std::shared_ptr<Reused> reused = reusedFor(recording);
    // The painter and the composition are built from the same plan. The painter also receives the
    // reused sprites, so a new plan for an unchanged recording does not start with an empty set.
    auto composition = std::make_shared<const RenderComposition>(
        RenderComposition::make(plan, recording, reused->facts, true,
                                std::make_shared<const RendererPainter>(plan, reused->sprites)));
    auto item = std::make_shared<PlayerItem>();
    item->durationMs = plan.durationMs();
    item->composition = std::move(composition);
    return item;
}

std::vector<ExportedFile> StudioEditorMedia::exportPresets(const LoadedTake& take,
                                                           const std::vector<std::string>& presetIds,
                                                           const ExportProgress& progress) {
    // Qualified for the same reason as previewPlan: the member hides the free function.
    return clipmoor::exportPresets(d_.studio.exportEnvironment(), take, presetIds, std::nullopt, std::nullopt,
                                   std::nullopt, progress);
}

std::vector<MediaStudio::StillFile> StudioEditorMedia::makeStills(const MediaStudio::StillRequest& request,
                                                                  const LoadedTake& take,
                                                                  const std::filesystem::path& folder) {
    return d_.studio.makeStills(request, take, folder).files;
}

std::filesystem::path StudioEditorMedia::writeReadme(const LoadedTake& take,
                                                     const std::vector<ExportedFile>& videos,
                                                     const std::vector<MediaStudio::StillFile>& stills,
                                                     const std::filesystem::path& folder) {
    return d_.studio.writeReadme(take, videos, stills, folder);
}

std::optional<Bitmap> StudioEditorMedia::thumbnail(const LoadedTake& take, const ScreenshotPreset& preset,
                                                   StillComposer::Style style, int maxSize) {
    return d_.studio.thumbnail(take, preset, style, maxSize);
}

std::vector<std::string> StudioEditorMedia::bundleVideoPresets(const std::string& bundle,
                                                               const TakeLog& log) {
    return MediaStudio::bundleVideoPresets(bundle, log);
}

std::vector<ScreenshotPreset> StudioEditorMedia::bundleStillRequests(const std::string& bundle,
                                                                     const FlowTarget& target) {
    return MediaStudio::bundleStillRequests(bundle, target, false);
}

}  // namespace clipmoor
