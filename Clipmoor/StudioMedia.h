#pragma once
// The app's media service: the media studio behind the tool router's MediaService, so the router
// and the activity snapshot reach render, export and list_music without AppFeature knowing ExportKit.

#include <cstdint>
#include <filesystem>
#include <string>

#include "AppFeature/Services.h"
#include "ExportKit/studio/MediaStudio.h"

namespace clipmoor {

class StudioMedia final : public MediaService {
  public:
    explicit StudioMedia(MediaStudio::Dependencies dependencies) : studio_(std::move(dependencies)) {}

    // The router turns anything thrown into the agent's error.
    JSONValue handle(const std::string& tool, const JSONValue& arguments) override {
        return studio_.handle(tool, arguments);
    }
    // Read by the activity snapshot: no update installs while an export runs.
    std::int64_t activeExports() override { return studio_.activeExports(); }
    std::filesystem::path libraryRoot() override { return studio_.library().root(); }

    MediaStudio& studio() { return studio_; }

  private:
    MediaStudio studio_;
};

}  // namespace clipmoor
