#pragma once
// The editor's media over the app's one MediaStudio: the take lookup, render.json through the
// studio's per-take documents (so an agent's render and the editor never write over each other),
// the preview plan with the studio's cached recording size and result rectangles, and the
// composition with its sound (reusing across an editor's rebuilds what an edit leaves alone). The
// only file of AppModels that knows ExportKit's studio calls.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>

#include "AppModels/editor/EditorMedia.h"
#include "ExportKit/audio/AudioFiles.h"
#include "ExportKit/audio/MusicLibrary.h"
#include "ExportKit/studio/MediaStudio.h"
#include "MediaIO/MediaInfo.h"
#include "RenderCore/SpriteCache.h"
#include "RenderCore/TextSetter.h"

namespace clipmoor {

class StudioEditorMedia final : public EditorMedia {
  public:
    struct Dependencies {
        MediaStudio& studio;
        MusicLibrary& music;
        AudioSourceCache& audioSources;
        // "~" in the user's paths.
        std::filesystem::path home;
        std::shared_ptr<const TextSetter> text;
        // Told with the take's id after its render.json was written, on the thread that saved it.
        std::function<void(const std::string& takeId)> saved = {};
    };

    explicit StudioEditorMedia(Dependencies dependencies) : d_(std::move(dependencies)) {}

    LoadedTake loadTake(const std::string& takeId) override;
    RenderDocument loadDocument(const LoadedTake& take) override;
    RenderDocument saveDocument(const LoadedTake& take, const RenderDocument& document) override;
    std::vector<std::string> defaultPresets(const TakeLog& log) override;
    RenderPlan previewPlan(const LoadedTake& take, const RenderDocument& document) override;
    std::shared_ptr<const PlayerItem> playerItem(const LoadedTake& take, const RenderPlan& plan) override;
    std::vector<ExportedFile> exportPresets(const LoadedTake& take, const std::vector<std::string>& presetIds,
                                            const ExportProgress& progress) override;
    std::vector<MediaStudio::StillFile> makeStills(const MediaStudio::StillRequest& request,
                                                   const LoadedTake& take,
                                                   const std::filesystem::path& folder) override;
    std::filesystem::path writeReadme(const LoadedTake& take, const std::vector<ExportedFile>& videos,
                                      const std::vector<MediaStudio::StillFile>& stills,
                                      const std::filesystem::path& folder) override;
    std::optional<Bitmap> thumbnail(const LoadedTake& take, const ScreenshotPreset& preset,
                                    StillComposer::Style style, int maxSize) override;
    std::vector<std::string> bundleVideoPresets(const std::string& bundle, const TakeLog& log) override;
    std::vector<ScreenshotPreset> bundleStillRequests(const std::string& bundle,
                                                      const FlowTarget& target) override;

  private:
    // What a rebuild of a take's composition reuses from the one before: the recording's probe (while
    // the file keeps its size and time) and the sprites painted for the last plan.
    struct Reused {
        std::uintmax_t bytes = 0;
        std::filesystem::file_time_type modified;
        MediaFacts facts;
        SpriteCache sprites;
    };
    std::shared_ptr<Reused> reusedFor(const std::filesystem::path& recording);

    Dependencies d_;
    std::mutex reusedMutex_;
    std::map<std::filesystem::path, std::shared_ptr<Reused>> reused_;
};

}  // namespace clipmoor
