/*
 * Turns a screenshot request into a StillPipeline run and its outcome into JSON. The MediaStudio
 * methods are thin: they load the take or its scanned document and delegate to ExportBundle,
 * StillPipeline or screenshotTool. screenshotTool merges the requested presets into one list
 * without repeats, parses style and format, picks the folder and calls make. Bad style or format
 * values throw before the pipeline is called, whereas a still that fails inside it comes back as
 * an entry with an error.
 */
#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "DemoCore/errors/BadRequest.h"
#include "DemoCore/errors/ToolError.h"
#include "ExportKit/studio/ExportBundle.h"
#include "ExportKit/studio/ExportTool.h"
#include "ExportKit/studio/MediaStudio.h"
#include "ExportKit/studio/UserPaths.h"

namespace clipmoor {

namespace fs = std::filesystem;

std::vector<ScreenshotPreset> MediaStudio::bundleStillRequests(const std::string& bundle,
                                                               const FlowTarget& target, bool all) {
    return ExportBundle::stillPresets(bundle, target, all);
}

std::optional<std::string> MediaStudio::defaultHeadline(const TakeLog& log, const RenderDocument& document,
                                                        double atMs) {
    return StillPipeline::defaultHeadline(log, document, atMs);
}

std::vector<std::size_t> MediaStudio::distinctFrames(
    const std::vector<std::optional<FrameDiff::Thumbnail>>& thumbnails) {
    return StillPipeline::distinctFrames(thumbnails);
}

// Hands the pipeline the scanned document, as screenshotTool does, so both routes draw stills
// under the same redaction settings.
MediaStudio::Stills MediaStudio::makeStills(const StillRequest& request, const LoadedTake& take,
                                            const fs::path& folder) {
    return stills_.make(request, take, scannedDocument(take), folder);
}

JSONValue MediaStudio::screenshot(const ScreenshotArgs& args) {
    const LoadedTake take = loadTake(args.takeId);
    return screenshotTool(args, take, stills_, exportEnvironment());
}

// Takes its collaborators as arguments and uses no MediaStudio state, so it can run with any
// pipeline and environment that fit the take.
JSONValue screenshotTool(const ScreenshotArgs& args, const LoadedTake& take, const StillPipeline& stills,
                         const ExportEnvironment& environment) {
    const TakeLog& log = take.log;

    std::vector<ScreenshotPreset> listed;
    if (args.presets) {
        for (const std::string& id : *args.presets)
            listed.push_back(ScreenshotPreset::named(id));
    }
    // Goes to the front, ahead of the presets list, and thereby becomes the preset named in the
    // result.
    if (args.preset)
        listed.insert(listed.begin(), ScreenshotPreset::named(*args.preset));
    // Bundle presets come last, so they add to an explicit choice and never displace its first
    // entry.
    if (args.bundle) {
        for (ScreenshotPreset& preset :
             ExportBundle::stillPresets(*args.bundle, log.target, args.allSizes.value_or(false)))
            listed.push_back(std::move(preset));
    }
    // Applies when the request named nothing, and also when the lists it gave turned out empty. It
    // guarantees that presets.front() below exists.
    if (listed.empty())
        listed.push_back(ScreenshotPreset::primary(log.target));
    // Keeps the first preset of each id and the order of the rest. With preset A and presets B, A
    // the list is A, B, A and becomes A, B, so no still is drawn twice under one file name.
    std::vector<ScreenshotPreset> presets;
    for (ScreenshotPreset& preset : listed) {
        if (std::none_of(presets.begin(), presets.end(),
                         [&](const ScreenshotPreset& p) { return p.id == preset.id; }))
            presets.push_back(std::move(preset));
    }

    // Copied now because the list is moved into the request below.
    const std::string firstPreset = presets.front().id;

    // The pipeline uses this style for App Store presets alone; its other presets are composed as
    // marketing pictures.
    StillComposer::Style style = StillComposer::Style::raw;
    if (args.style) {
        const std::optional<StillComposer::Style> given = StillComposer::styleFromRawValue(*args.style);
        if (!given)
            throw badRequest("style must be raw or marketing.");
        style = *given;
    }
    std::optional<ImageFormat> format;
    if (args.format) {
        // Accepts jpg as another spelling of jpeg; other text has to match a known raw value.
        format = ImageFormats::fromRawValue(*args.format == "jpg" ? std::string("jpeg") : *args.format);
        if (!format)
            throw badRequest("format must be png or jpeg.");
    }
    const fs::path folder = args.outDir ? outputFolderURL(*args.outDir, "out_dir", environment.home)
                                        : take.exportsDirectory() / "screenshots";

    // Unset times are passed on as unset, which lets the pipeline choose the moments and drop
    // near-identical gallery frames.
    const StillPipeline::Result made =
        stills.make(StillPipeline::Request{.presets = std::move(presets),
                                           .times = args.atMs,
                                           .style = style,
                                           .background = args.background,
                                           .format = format,
                                           .headlines = args.headlines,
                                           .headline = args.headline,
                                           .icon = args.icon},
                    take, scannedDocument(environment.documents, take, environment.scan), folder);

    bool ok = true;
    JSONValue::Array files;
    JSONValue::Array images;
    for (const StillPipeline::File& still : made.files) {
        // One failed still makes the whole answer not ok, though the stills that passed are
        // already written and listed.
        ok = ok && !still.error && still.report.passed();
        // files names just the stills that were saved, while images has an entry for each attempt,
        // so the two arrays can differ in length.
        if (still.file)
            files.emplace_back(still.file->string());
        images.push_back(still.json());
    }
    // Describes the first still only. It stays null if that one threw, but a still that merely
    // failed validation keeps its info and so its size.
    JSONValue size(nullptr);
    if (!made.files.empty() && made.files.front().info)
        size =
            JSONValue(fmt::format("{}x{}", made.files.front().info->width, made.files.front().info->height));
    JSONValue::Array times;
    // Rounded to a tenth of a millisecond, so 1234.56 is reported as 1234.6.
    for (double t : made.times)
        times.emplace_back(std::round(t * 10) / 10);
    return JSONValue::object({{"ok", ok},
                              {"preset", firstPreset},
                              {"size", size},
                              {"files", JSONValue(std::move(files))},
                              {"images", JSONValue(std::move(images))},
                              {"at_ms", JSONValue(std::move(times))}});
}

}  // namespace clipmoor
