#pragma once
// What the take editor needs of the media studio: the take, its render.json, the preview plan and
// the composition the player shows, the export's videos, stills and README, and the still previews.
// Every call blocks; the review model makes them on its editor worker or its export runner, never on
// the main thread. Failures are thrown (ToolError or the media layer's errors).
//
// The real backend (StudioEditorMedia) goes through ExportKit's MediaStudio and RenderDocuments;
// tests use a fake.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "AppModels/player/Player.h"
#include "DemoCore/documents/RenderDocument.h"
#include "DemoCore/documents/TakeLog.h"
#include "ExportKit/stills/ScreenshotPreset.h"
#include "ExportKit/stills/StillComposition.h"
#include "ExportKit/studio/LoadedTake.h"
#include "ExportKit/studio/MediaStudio.h"
#include "ExportKit/studio/PresetExport.h"
#include "MediaIO/Bitmap.h"
#include "RenderCore/RenderPlan.h"

namespace clipmoor {

class EditorMedia {
  public:
    virtual ~EditorMedia() = default;

    // "bad_request" for an empty id, "not_found" for a take the library does not hold.
    virtual LoadedTake loadTake(const std::string& takeId) = 0;
    // The stored render.json; the default document only when there is no file. A file that cannot
    // be read (corrupt, of a newer schema) throws its read error.
    virtual RenderDocument loadDocument(const LoadedTake& take) = 0;
    // Writes render.json under the take's lock, stamping `updated_at`; returns what was stored.
    virtual RenderDocument saveDocument(const LoadedTake& take, const RenderDocument& document) = 0;
    virtual std::vector<std::string> defaultPresets(const TakeLog& log) = 0;
    // The editor's plan (720 × 1280 or 1280 × 720, 30 fps).
    virtual RenderPlan previewPlan(const LoadedTake& take, const RenderDocument& document) = 0;
    // The plan laid over the take's recording, with its sound, as a player item.
    virtual std::shared_ptr<const PlayerItem> playerItem(const LoadedTake& take, const RenderPlan& plan) = 0;

    // ---- Export ----
    // The presets in the given order into the take's exports folder; `progress` is called from the
    // encoder's thread. One preset's failure stays in its entry; what throws ends the run.
    virtual std::vector<ExportedFile> exportPresets(const LoadedTake& take,
                                                    const std::vector<std::string>& presetIds,
                                                    const ExportProgress& progress) = 0;
    virtual std::vector<MediaStudio::StillFile> makeStills(const MediaStudio::StillRequest& request,
                                                           const LoadedTake& take,
                                                           const std::filesystem::path& folder) = 0;
    // README.md in `folder`; refuses (throws) to replace a README.md the app did not write.
    virtual std::filesystem::path writeReadme(const LoadedTake& take, const std::vector<ExportedFile>& videos,
                                              const std::vector<MediaStudio::StillFile>& stills,
                                              const std::filesystem::path& folder) = 0;
    // A still preview at most `maxSize` px on its longer side; none for an icon-layout preset.
    virtual std::optional<Bitmap> thumbnail(const LoadedTake& take, const ScreenshotPreset& preset,
                                            StillComposer::Style style, int maxSize) = 0;
    // The video presets and the stills of an "app_store" or "launch" set for a take.
    virtual std::vector<std::string> bundleVideoPresets(const std::string& bundle, const TakeLog& log) = 0;
    virtual std::vector<ScreenshotPreset> bundleStillRequests(const std::string& bundle,
                                                              const FlowTarget& target) = 0;
};

}  // namespace clipmoor
