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
#include "ExportKit/studio/MediaArgs.h"
#include "ExportKit/studio/PresetExport.h"
#include "ExportKit/studio/StillPipeline.h"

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

// The take `screenshot` tool on a loaded take: the presets, style, format and folder from the
// arguments, then the still pipeline over the take's document with any pending private-text scan run
// and stored (the environment's documents, scan and home). {"ok", "preset", "size", "files",
// "images", "at_ms"}. Throws ToolError "bad_request" for a preset, style, format or `out_dir` it
// refuses, and what the pipeline throws.
JSONValue screenshotTool(const ScreenshotArgs& args, const LoadedTake& take, const StillPipeline& stills,
                         const ExportEnvironment& environment);

// A take's default presets: the App Preview of its target (iPhone, iPad or Mac), then x_16x9 and
// tiktok_9x16.
std::vector<std::string> defaultExportPresets(const TakeLog& log);

}  // namespace clipmoor
