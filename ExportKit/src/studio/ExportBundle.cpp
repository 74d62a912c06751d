#include <algorithm>

#include "DemoCore/errors/ToolError.h"
#include "ExportKit/stills/AppIcon.h"
#include "ExportKit/studio/BundleReadme.h"
#include "ExportKit/studio/MediaStudio.h"
#include "ExportKit/studio/UserPaths.h"

namespace clipmoor {

namespace fs = std::filesystem;

namespace {

ToolError badRequest(std::string hint) {
    return ToolError(std::string(codes::badRequest), std::move(hint));
}

constexpr std::string_view thumbnailPreset = "producthunt_thumbnail";

}  // namespace

std::vector<std::string> MediaStudio::bundleVideoPresets(const std::string& bundle, const TakeLog& log) {
    if (bundle == "app_store")
        return {defaultPresets(log).front()};
    if (bundle == "launch")
        return {"youtube_16x9", "x_16x9", "tiktok_9x16", "linkedin_16x9"};
    return {};
}

std::string MediaStudio::bundleFolderName(const std::string& bundle) {
    return bundle == "app_store" ? "app-store" : "launch-kit";
}

fs::path MediaStudio::writeReadme(const LoadedTake& take, const std::vector<ExportedFile>& videos,
                                  const std::vector<StillFile>& stills, const fs::path& folder) {
    return BundleReadme::write(take.log.title, videos, stills, folder);
}

JSONValue MediaStudio::exportBundle(const ExportArgs& args, const LoadedTake& take) {
    const std::string bundle = args.bundle.value_or("");
    if (bundle != "app_store" && bundle != "launch")
        throw badRequest("bundle must be app_store or launch.");

    StillComposer::Style style = StillComposer::Style::raw;
    if (args.screenshotStyle) {
        const std::optional<StillComposer::Style> given =
            StillComposer::styleFromRawValue(*args.screenshotStyle);
        if (!given)
            throw badRequest("screenshot_style must be raw or marketing.");
        style = *given;
    }

    const std::optional<fs::path> outDir =
        args.outDir ? std::optional(absoluteUserPath(*args.outDir, "out_dir", home_)) : std::nullopt;
    std::optional<std::string> icon;
    if (args.icon)
        icon = absoluteUserPath(*args.icon, "icon", home_).string();

    std::vector<ScreenshotPreset> stillPresets =
        bundleStillRequests(bundle, take.log.target, args.allSizes.value_or(false));
    // An icon that cannot be used is refused now rather than after minutes of encoding.
    if (icon && std::any_of(stillPresets.begin(), stillPresets.end(), [](const ScreenshotPreset& preset) {
            return preset.layout == ScreenshotPreset::Layout::icon;
        }))
        AppIcon::fromFile(*icon, home_.string());

    const fs::path folder = outDir.value_or(take.exportsDirectory() / bundleFolderName(bundle));
    // The folder may be one of the user's own (a repository): its README is never replaced.
    BundleReadme::requireReplaceable(folder);

    const std::vector<ExportedFile> videos = exportPresets(
        exportEnvironment(), take, bundleVideoPresets(bundle, take.log), folder, std::nullopt, std::nullopt);
    const Stills stills = makeStills(StillRequest{.presets = std::move(stillPresets),
                                                  .times = std::nullopt,
                                                  .style = style,
                                                  .background = std::nullopt,
                                                  .format = std::nullopt,
                                                  .headlines = args.headlines,
                                                  .headline = args.headline,
                                                  .icon = icon},
                                     take, folder / "images");
    const fs::path readme = writeReadme(take, videos, stills.files, folder);

    bool ok = true;
    bool thumbnailMissing = false;
    JSONValue::Array files;
    for (const ExportedFile& video : videos) {
        ok = ok && !video.error;
        files.push_back(video.json());
    }
    JSONValue::Array images;
    for (const StillFile& still : stills.files) {
        if (still.preset == thumbnailPreset)
            thumbnailMissing = thumbnailMissing || !still.file;
        else
            ok = ok && !still.error;
        images.push_back(still.json());
    }
    JSONValue::Array notes;
    if (thumbnailMissing)
        notes.emplace_back(
            "No app icon found: pass `icon` (a PNG of the app icon) to get the Product Hunt thumbnail.");
    return JSONValue::object({{"ok", ok},
                              {"notes", JSONValue(std::move(notes))},
                              {"take_id", take.log.takeId},
                              {"bundle", bundle},
                              {"folder", folder.string()},
                              {"readme", readme.string()},
                              {"files", JSONValue(std::move(files))},
                              {"images", JSONValue(std::move(images))}});
}

}  // namespace clipmoor
