#include "ExportKit/studio/MediaStudio.h"

#include <future>
#include <thread>

#include "DemoCore/errors/BadRequest.h"
#include "DemoCore/errors/ToolError.h"
#include "DemoCore/process/Threads.h"
#include "DemoCore/text/Excerpt.h"
#include "DemoCore/tools/ToolNames.h"
#include "ExportKit/studio/ExportTool.h"

namespace clipmoor {

namespace {

// How far below the app's own threads a tool's media work runs.
constexpr int mediaWorkNiceSteps = 5;

}  // namespace

MediaStudio::MediaStudio(Dependencies dependencies)
    : library_(std::move(dependencies.libraryRoot)),
      music_(dependencies.music),
      audioSources_(dependencies.audioSources),
      home_(dependencies.home),
      scan_(std::move(dependencies.scan)),
      frames_(std::move(dependencies.frames)),
      speedPreset_(std::move(dependencies.speedPreset)),
      wrapSink_(std::move(dependencies.wrapSink)),
      documents_(dependencies.clock),
      planner_(dependencies.pool, std::move(dependencies.text)),
      stills_(StillPipeline::Inputs{.home = std::move(dependencies.home),
                                    .desktopIcon = std::move(dependencies.desktopIcon),
                                    .judge = std::move(dependencies.validateStill)}) {
    if (!frames_)
        frames_ = composedFrames;
    if (!scan_) {
        scan_ = [](const std::filesystem::path&, const TakeLog&) -> std::vector<AutoRedact::Found> {
            throw ToolError(std::string(codes::notImplemented),
                            "Hiding private text is not available in this build of Clipmoor.");
        };
    }
}

JSONValue MediaStudio::handle(const std::string& tool, const JSONValue& arguments) {
    // The work runs beside the app's windows on a thread of its own at a lower priority, which the
    // encoders' and compositor's threads it starts inherit: however busy an export keeps every core,
    // the main thread gets the processor whenever it is ready. The request thread only waits; its own
    // priority stays as it is for the requests it serves next.
    std::packaged_task<JSONValue()> task([&] {
        lowerThisThreadsPriority(mediaWorkNiceSteps);
        try {
            return dispatch(tool, arguments);
        } catch (const ToolError&) {
            throw;
        } catch (...) {
            // A file that cannot be read or written, a document that does not decode: one coded error.
            throw ToolError::fromCurrentException();
        }
    });
    std::future<JSONValue> answer = task.get_future();
    std::thread worker = startThread([&task] { task(); });
    worker.join();
    return answer.get();
}

JSONValue MediaStudio::dispatch(const std::string& tool, const JSONValue& arguments) {
    const std::optional<ToolId> id = tools::named(tool);
    switch (id ? *id : ToolId::importVideo) {  // import_video is not the media studio's: unknown here too
        case ToolId::render:
            return render(decodeArguments<RenderArgs>(arguments));
        case ToolId::exportVideo:
            return exportTake(decodeArguments<ExportArgs>(arguments));
        case ToolId::screenshot:
            return screenshot(decodeArguments<ScreenshotArgs>(arguments));
        case ToolId::listMusic:
            return listMusic(arguments);
        case ToolId::storyboard:
            return storyboard(decodeArguments<StoryboardArgs>(arguments));
        default:
            break;
    }
    throw ToolError(std::string(codes::unknownTool), "MediaStudio does not implement " + excerpt(tool) + ".");
}

MediaStudio::LoadedTake MediaStudio::loadTake(const std::optional<std::string>& id) const {
    if (!id || id->empty())
        throw ToolError(std::string(codes::badRequest), "`take_id` is required.");
    auto notFound = [&] {
        return ToolError("not_found",
                         "No take " + excerpt(*id) + " in the library (" + library_.root().string() + ").");
    };
    std::optional<FoundTake> found = library_.findTake(*id);
    // A copied take folder still names its original take: its documents would land in the other take.
    if (!found || found->log.takeId != *id)
        throw notFound();
    return LoadedTake{.project = found->project,
                      .log = std::move(found->log),
                      .directory = library_.takeDirectory(found->project, *id)};
}

Size MediaStudio::sourceSize(const LoadedTake& take) {
    return planner_.sourceSize(take);
}

ResultRects MediaStudio::resultRects(const LoadedTake& take) {
    return planner_.resultRects(take);
}

SecondsRange MediaStudio::lengthWindow(const ExportPreset& preset, const std::vector<ExportPreset>& presets,
                                       const std::optional<std::string>& cut, std::optional<double> lengthS) {
    return TakePlanner::lengthWindow(preset, presets, cut, lengthS);
}

RenderPlan MediaStudio::plan(const LoadedTake& take, const RenderDocument& document,
                             const ExportPreset& preset, const ResolvedAudio& audio) {
    return planner_.plan(take, document, preset, audio);
}

RenderDocument MediaStudio::scannedDocument(const LoadedTake& take) {
    return clipmoor::scannedDocument(documents_, take, scan_);
}

ExportEnvironment MediaStudio::exportEnvironment() {
    return ExportEnvironment{
        .plan = [&planner = planner_](
                    const LoadedTake& take, const RenderDocument& document, const ExportPreset& preset,
                    const ResolvedAudio& audio) { return planner.plan(take, document, preset, audio); },
        .frames = frames_,
        .scan = scan_,
        .music = music_,
        .audioSources = audioSources_,
        .documents = documents_,
        .activeExports = activeExports_,
        .home = home_,
        .speedPreset = speedPreset_,
        .wrapSink = wrapSink_};
}

JSONValue MediaStudio::exportTake(const ExportArgs& args) {
    const LoadedTake take = loadTake(args.takeId);
    if (args.bundle)
        return exportBundle(args, take);
    const ExportEnvironment exports = exportEnvironment();
    ExportRequest request{.presets = args.presets,
                          .outDir = args.outDir,
                          .codec = args.codec,
                          .fps = args.fps,
                          .screenshots = {},
                          .defaultPresets = defaultPresets(take.log)};
    if (args.screenshots.value_or(false)) {
        // The stills of the take already loaded, through the pipeline, not through this studio.
        request.screenshots = [&](const std::optional<std::string>& outDir) {
            ScreenshotArgs stills;
            stills.takeId = take.log.takeId;
            stills.outDir = outDir;
            return screenshotTool(stills, take, stills_, exports);
        };
    }
    return exportTool(exports, take, request);
}

std::vector<std::string> MediaStudio::defaultPresets(const TakeLog& log) {
    return defaultExportPresets(log);
}

}  // namespace clipmoor
