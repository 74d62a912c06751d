#include "ExportKit/studio/MediaStudio.h"

#include <algorithm>
#include <chrono>

#include "DemoCore/errors/ToolError.h"
#include "DemoCore/tools/ToolNames.h"
#include "ExportKit/stills/ImageValidator.h"
#include "ExportKit/studio/ExportTool.h"
#include "FocusEngine/FrameSampler.h"
#include "FocusEngine/ResultDetector.h"
#include "RenderCore/PangoTextSetter.h"
#include "RenderCore/RenderComposition.h"

namespace clipmoor {

namespace {

template <class Args>
Args decodeArguments(const JSONValue& arguments) {
    try {
        return json::decode<Args>(arguments);
    } catch (const json::DecodingError& error) {
        throw ToolError(std::string(codes::internal), error.what());
    }
}

}  // namespace

MediaStudio::MediaStudio(Dependencies dependencies)
    : library_(std::move(dependencies.libraryRoot)),
      music_(dependencies.music),
      audioSources_(dependencies.audioSources),
      home_(std::move(dependencies.home)),
      pool_(dependencies.pool),
      scan_(std::move(dependencies.scan)),
      frames_(std::move(dependencies.frames)),
      text_(dependencies.text ? std::move(dependencies.text) : std::make_shared<PangoTextSetter>()),
      speedPreset_(std::move(dependencies.speedPreset)),
      wrapSink_(std::move(dependencies.wrapSink)),
      desktopIcon_(std::move(dependencies.desktopIcon)),
      validateStill_(std::move(dependencies.validateStill)),
      documents_(dependencies.clock) {
    if (!frames_)
        frames_ = composedFrames;
    if (!validateStill_)
        validateStill_ = ImageValidator::validate;
    if (!scan_) {
        scan_ = [](const std::filesystem::path&, const TakeLog&) -> std::vector<AutoRedact::Found> {
            throw ToolError(std::string(codes::notImplemented),
                            "Hiding private text is not available in this build of Clipmoor.");
        };
    }
}

JSONValue MediaStudio::handle(const std::string& tool, const JSONValue& arguments) {
    try {
        return dispatch(tool, arguments);
    } catch (const ToolError&) {
        throw;
    } catch (...) {
        // A file that cannot be read or written, a document that does not decode: one coded error.
        throw ToolError::fromCurrentException();
    }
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
    throw ToolError(std::string(codes::unknownTool), "MediaStudio does not implement " + tool + ".");
}

MediaStudio::LoadedTake MediaStudio::loadTake(const std::optional<std::string>& id) const {
    if (!id || id->empty())
        throw ToolError(std::string(codes::badRequest), "`take_id` is required.");
    auto notFound = [&] {
        return ToolError("not_found",
                         "No take " + *id + " in the library (" + library_.root().string() + ").");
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
    const std::string key = take.directory.string();
    {
        std::lock_guard lock(mutex_);
        if (auto found = sizeCache_.find(key); found != sizeCache_.end())
            return found->second;
    }
    const Size size = RenderCore::videoSize(take.recording());
    std::lock_guard lock(mutex_);
    sizeCache_[key] = size;
    return size;
}

ResultRects MediaStudio::resultRects(const LoadedTake& take) {
    const std::string key = take.directory.string();
    {
        std::lock_guard lock(mutex_);
        if (auto found = resultCache_.find(key); found != resultCache_.end())
            return found->second;
    }
    ResultRects rects;
    std::vector<ResultDetector::Tap> taps;
    std::vector<std::int64_t> tapSteps;
    std::vector<double> stepTimes;
    for (const TakeStep& step : take.log.steps)
        stepTimes.push_back(step.tMs);
    std::sort(stepTimes.begin(), stepTimes.end());
    for (const TakeEvent& event : take.log.events) {
        if (event.kind != TakeEvent::Kind::tap || !event.step)
            continue;
        auto next = std::upper_bound(stepTimes.begin(), stepTimes.end(), event.tMs + 1);
        taps.push_back(ResultDetector::Tap{.tMs = event.tMs,
                                           .untilMs = next == stepTimes.end() ? take.log.durationMs : *next});
        tapSteps.push_back(*event.step);
    }
    if (!take.log.importedFrom && !taps.empty()) {
        try {
            const std::vector<LumaFrame> frames = FrameSampler::sample(pool_, take.recording(), 60, 10);
            const auto found = ResultDetector::detect(frames, taps);
            for (std::size_t i = 0; i < found.size() && i < tapSteps.size(); ++i) {
                if (found[i])
                    rects[tapSteps[i]] = *found[i];
            }
        } catch (...) {
            // A recording that cannot be sampled plans without result rectangles.
            rects.clear();
        }
    }
    std::lock_guard lock(mutex_);
    resultCache_[key] = rects;
    return rects;
}

SecondsRange MediaStudio::lengthWindow(const ExportPreset& preset, const std::vector<ExportPreset>& presets,
                                       const std::optional<std::string>& cut, std::optional<double> lengthS) {
    const SecondsRange own = preset.duration;
    SecondsRange base = own;
    if (cut != std::optional<std::string>("per_preset")) {
        std::vector<ExportPreset> all{preset};
        all.insert(all.end(), presets.begin(), presets.end());
        base = commonDuration(all).value_or(own);
    }
    if (!lengthS)
        return base;
    const SecondsRange band{std::max(1.0, *lengthS - 1), *lengthS + 1};
    auto clipped = [&](const SecondsRange& range) -> std::optional<SecondsRange> {
        SecondsRange out{std::max(range.lower, band.lower), std::min(range.upper, band.upper)};
        if (out.upper < out.lower)
            return std::nullopt;
        return out;
    };
    if (auto window = clipped(base))
        return *window;
    if (auto window = clipped(own))
        return *window;
    return own;
}

RenderPlan MediaStudio::plan(const LoadedTake& take, const RenderDocument& document,
                             const ExportPreset& preset, const ResolvedAudio& audio) {
    const Size size = sourceSize(take);
    std::vector<ExportPreset> listed;
    listed.reserve(document.presets.size() + 1);
    for (const std::string& id : document.presets)
        listed.push_back(ExportPreset::named(id));
    listed.push_back(ExportPreset::named(preset.id));
    const PresetOutput out = preset.output(size.width, size.height);
    const RenderOutput output{.width = out.width,
                              .height = out.height,
                              .fps = out.fps,
                              .decorated = out.decorated,
                              .safeArea = out.safeArea};
    const SecondsRange window = lengthWindow(preset, listed, document.cut, document.lengthS);
    const ResultRects rects = resultRects(take);
    return RenderPlan::make(take.log, document, output, LengthRange{window.lower, window.upper}, size, rects,
                            audio, *text_);
}

RenderDocument MediaStudio::scannedDocument(const LoadedTake& take) {
    return clipmoor::scannedDocument(documents_, take, scan_);
}

ExportEnvironment MediaStudio::exportEnvironment() {
    return ExportEnvironment{
        .plan = [this](const LoadedTake& take, const RenderDocument& document, const ExportPreset& preset,
                       const ResolvedAudio& audio) { return plan(take, document, preset, audio); },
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
    ExportRequest request{.presets = args.presets,
                          .outDir = args.outDir,
                          .codec = args.codec,
                          .fps = args.fps,
                          .screenshots = {},
                          .defaultPresets = defaultPresets(take.log)};
    if (args.screenshots.value_or(false)) {
        request.screenshots = [this, &take](const std::optional<std::string>& outDir) {
            ScreenshotArgs stills;
            stills.takeId = take.log.takeId;
            stills.outDir = outDir;
            return screenshot(stills);
        };
    }
    return exportTool(exportEnvironment(), take, request);
}

std::vector<std::string> MediaStudio::defaultPresets(const TakeLog& log) {
    std::string preview = "app_preview_iphone";
    if (log.target.kind == TargetKind::macos)
        preview = "app_preview_mac";
    else if (log.target.device && log.target.device->find("iPad") != std::string::npos)
        preview = "app_preview_ipad";
    return {preview, "x_16x9", "tiktok_9x16"};
}

}  // namespace clipmoor
