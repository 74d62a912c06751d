#pragma once
// The export tool's `bundle` run: an App Store or launch folder with the bundle's videos, its stills
// in images/ and README.md. Its inputs are explicit: the export run's environment (which plans
// through the take planner, never through the media studio) and the still pipeline. Refusals (bundle
// name, style, paths, a README.md this app did not write) come before anything is written; one
// file's failure stays in its entry.

#include <string>
#include <vector>

#include "DemoCore/documents/TakeLog.h"
#include "DemoCore/json/JSONValue.h"
#include "ExportKit/stills/ScreenshotPreset.h"
#include "ExportKit/studio/LoadedTake.h"
#include "ExportKit/studio/MediaArgs.h"
#include "ExportKit/studio/PresetExport.h"
#include "ExportKit/studio/StillPipeline.h"

namespace clipmoor {

class ExportBundle {
  public:
    ExportBundle(const ExportEnvironment& exports, const StillPipeline& stills)
        : exports_(exports), stills_(stills) {}

    JSONValue run(const ExportArgs& args, const LoadedTake& take) const;

    // The presets of an "app_store" or "launch" bundle's stills for a take's target; ToolError
    // "bad_request" for any other name.
    static std::vector<ScreenshotPreset> stillPresets(const std::string& bundle, const FlowTarget& target,
                                                      bool all);
    // "app_store": the take's App Preview preset; "launch": youtube_16x9, x_16x9, tiktok_9x16,
    // linkedin_16x9; any other name: none.
    static std::vector<std::string> videoPresets(const std::string& bundle, const TakeLog& log);
    // "app-store" for "app_store", "launch-kit" for any other name.
    static std::string folderName(const std::string& bundle);

  private:
    const ExportEnvironment& exports_;
    const StillPipeline& stills_;
};

}  // namespace clipmoor
