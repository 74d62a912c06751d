#pragma once
// A take's render settings (render.json) as several media calls share them: one lock per take around
// every read-modify-write, so that an export storing its scan result or its preset ids never writes
// back a stale copy over the edits a render saved meanwhile. A missing file reads as the default
// document; one that exists but cannot be read (corrupt, of a newer schema) is reported and never
// replaced.

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "DemoCore/documents/RenderDocument.h"
#include "DemoCore/time/Clock.h"
#include "ExportKit/studio/LoadedTake.h"

namespace clipmoor {

class RenderDocuments {
  public:
    explicit RenderDocuments(const Clock& clock) : clock_(clock) {}

    // The stored document, or the default one when there is no file. Throws the read error otherwise.
    RenderDocument load(const LoadedTake& take);

    // Under the take's lock: reads the stored document, lets `edit` change it and, when it changed,
    // stamps `updated_at` and writes it atomically. Returns the document as stored. The read's and
    // the write's errors are thrown, and then nothing is written.
    using Edit = std::function<void(RenderDocument&)>;
    RenderDocument update(const LoadedTake& take, const Edit& edit);

    // Saves the whole document under the take's lock, stamping `updated_at`; the caller's copy keeps
    // its stamp. Returns the stored document.
    RenderDocument save(const LoadedTake& take, const RenderDocument& document);

  private:
    std::mutex& lockFor(const LoadedTake& take);
    RenderDocument stamped(RenderDocument document) const;

    const Clock& clock_;
    std::mutex mutex_;
    std::map<std::string, std::unique_ptr<std::mutex>> locks_;
};

}  // namespace clipmoor
