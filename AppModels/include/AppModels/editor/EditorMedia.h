#pragma once
// What the take editor needs of the media studio: the take, its render.json, the preview plan and
// the composition the player shows. Every call blocks; the review model makes them on its editor
// worker, never on the main thread. Failures are thrown (ToolError or the media layer's errors).
//
// The real backend (StudioEditorMedia) goes through ExportKit's MediaStudio and RenderDocuments;
// tests use a fake.

#include <memory>
#include <string>
#include <vector>

#include "AppModels/player/Player.h"
#include "DemoCore/documents/RenderDocument.h"
#include "DemoCore/documents/TakeLog.h"
#include "ExportKit/studio/LoadedTake.h"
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
};

}  // namespace clipmoor
