#pragma once
// The `export` tool over a loaded take: which presets, where to, with which codec and frame rate, and
// the result object the agent reads.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "DemoCore/json/JSONValue.h"
#include "ExportKit/studio/LoadedTake.h"
#include "ExportKit/studio/PresetExport.h"

namespace clipmoor {

// The tool's arguments as the export uses them.
struct ExportRequest {
    std::optional<std::vector<std::string>> presets;
    std::optional<std::string> outDir;
    std::optional<std::string> codec;
    std::optional<std::int64_t> fps;
    // Set when stills are asked for too: called after the videos with `out_dir` as given; its result
    // is the result's "screenshots" and what it throws ends the call (the videos stay).
    std::function<JSONValue(const std::optional<std::string>& outDir)> screenshots;
    // The take's default presets, used when neither the call nor the document names any.
    std::vector<std::string> defaultPresets;
};

// {"ok", "take_id", "files", "poster_frame_s" (5, when an App Preview was written), "screenshots"}.
// Throws ToolError: "bad_request" for a codec, a relative `out_dir` and what the run refuses; what
// the stills throw.
JSONValue exportTool(const ExportEnvironment& environment, const LoadedTake& take,
                     const ExportRequest& request);

}  // namespace clipmoor
