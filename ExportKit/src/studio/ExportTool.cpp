/*
 * Exports one take to a list of presets and reports each file as JSON. exportTool settles the
 * presets, folder and codec, hands them to exportPresets, and adds the extras that depend on the
 * outcome. defaultExportPresets supplies a starting list chosen by the take's target.
 */
#include "ExportKit/studio/ExportTool.h"

#include "DemoCore/errors/ToolError.h"
#include "ExportKit/studio/AudioChecks.h"

namespace clipmoor {

JSONValue exportTool(const ExportEnvironment& environment, const LoadedTake& take,
                     const ExportRequest& request) {
    // The request's list wins, then the presets saved in the document, then the defaults. An
    // explicitly empty list skips the saved ones: with [] the defaults are used and the document
    // is not loaded.
    std::vector<std::string> ids;
    if (request.presets)
        ids = *request.presets;
    else
        ids = environment.documents.load(take).presets;
    if (ids.empty())
        ids = request.defaultPresets;

    std::optional<std::filesystem::path> folder;
    if (request.outDir)
        folder = outputFolderURL(*request.outDir, "out_dir", environment.home);
    const std::optional<VideoCodec> codec =
        request.codec ? std::optional(parseCodec(*request.codec)) : std::optional<VideoCodec>();

    // A failed file is reported through its `error`; the loop below still lists it and only turns
    // `ok` false.
    const std::vector<ExportedFile> files = exportPresets(environment, take, ids, folder, codec, request.fps);

    bool ok = true;
    bool appPreviewWritten = false;
    JSONValue::Array entries;
    for (const ExportedFile& file : files) {
        ok = ok && !file.error;
        appPreviewWritten = appPreviewWritten || (file.preset.starts_with("app_preview") && file.url);
        entries.push_back(file.json());
    }
    JSONValue::Object result{{"ok", ok}, {"take_id", take.log.takeId}, {"files", std::move(entries)}};
    if (appPreviewWritten)
        result["poster_frame_s"] = 5;
    // Runs after the videos are done, and gets out_dir as the caller wrote it, not the resolved
    // folder.
    if (request.screenshots)
        result["screenshots"] = request.screenshots(request.outDir);
    return result;
}

// The App Preview must stay first, since ExportBundle::videoPresets takes the front element. A
// non-macOS take counts as iPad when its device name contains "iPad"; with no device name it gets
// the iPhone preview.
std::vector<std::string> defaultExportPresets(const TakeLog& log) {
    std::string preview = "app_preview_iphone";
    if (log.target.kind == TargetKind::macos)
        preview = "app_preview_mac";
    else if (log.target.device && log.target.device->find("iPad") != std::string::npos)
        preview = "app_preview_ipad";
    return {preview, "x_16x9", "tiktok_9x16"};
}

}  // namespace clipmoor
