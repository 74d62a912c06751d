/*
 * Produces a complete bundle, meaning videos, still images and a README, in one folder and reports
 * it as JSON. run checks the arguments, the icon and the target folder first, because encoding is
 * slow and a bad request should fail before it. The videos come next, then the stills, which reuse
 * the redaction results stored by then, and last the README, which lists both.
 */
#include "ExportKit/studio/ExportBundle.h"

#include <algorithm>

#include "DemoCore/errors/BadRequest.h"
#include "DemoCore/errors/ToolError.h"
#include "ExportKit/stills/AppIcon.h"
#include "ExportKit/studio/BundleReadme.h"
#include "ExportKit/studio/ExportTool.h"
#include "ExportKit/studio/UserPaths.h"

namespace clipmoor {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view thumbnailPreset = "producthunt_thumbnail";

}  // namespace

// For app_store the presets are narrowed to those that fit the take's target, and to the required
// ones unless `all` is set. The launch bundle is the launch presets followed by the social ones,
// where neither `target` nor `all` plays a part.
std::vector<ScreenshotPreset> ExportBundle::stillPresets(const std::string& bundle, const FlowTarget& target,
                                                         bool all) {
    std::vector<ScreenshotPreset> presets;
    if (bundle == "app_store") {
        for (ScreenshotPreset& preset : ScreenshotPreset::appStore()) {
            if (preset.fits(target) && (all || ScreenshotPreset::isRequiredID(preset.id)))
                presets.push_back(std::move(preset));
        }
        return presets;
    }
    if (bundle == "launch") {
        presets = ScreenshotPreset::launch();
        for (ScreenshotPreset& preset : ScreenshotPreset::social())
            presets.push_back(std::move(preset));
        return presets;
    }
    throw badRequest("bundle must be app_store or launch.");
}

// Unlike stillPresets, an unknown bundle gives an empty list here and no error. For app_store it
// relies on defaultExportPresets putting the App Preview first, so a macOS take gives
// app_preview_mac alone.
std::vector<std::string> ExportBundle::videoPresets(const std::string& bundle, const TakeLog& log) {
    if (bundle == "app_store")
        return {defaultExportPresets(log).front()};
    if (bundle == "launch")
        return {"youtube_16x9", "x_16x9", "tiktok_9x16", "linkedin_16x9"};
    return {};
}

// Any name other than app_store maps to launch-kit, so the bundle name has to be checked
// beforehand, as run does.
std::string ExportBundle::folderName(const std::string& bundle) {
    return bundle == "app_store" ? "app-store" : "launch-kit";
}

JSONValue ExportBundle::run(const ExportArgs& args, const LoadedTake& take) const {
    // A missing bundle becomes an empty string and is refused by the same test as an unknown one.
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

    const fs::path& home = exports_.home;
    const std::optional<fs::path> outDir =
        args.outDir ? std::optional(outputFolderURL(*args.outDir, "out_dir", home)) : std::nullopt;
    std::optional<std::string> icon;
    if (args.icon)
        icon = absoluteUserPath(*args.icon, "icon", home).string();

    // The list is made before anything is encoded because the icon check needs it: a given icon is
    // loaded early only if some preset has the icon layout. The loaded icon is not kept; the call
    // is there for the error it can raise.
    std::vector<ScreenshotPreset> presets =
        stillPresets(bundle, take.log.target, args.allSizes.value_or(false));
    // An icon that cannot be used is refused now rather than after minutes of encoding.
    if (icon && std::any_of(presets.begin(), presets.end(), [](const ScreenshotPreset& preset) {
            return preset.layout == ScreenshotPreset::Layout::icon;
        }))
        AppIcon::fromFile(*icon, home.string());

    // Without out_dir the bundle goes under the take's own exports directory, for example in its
    // app-store subfolder.
    const fs::path folder = outDir.value_or(take.exportsDirectory() / folderName(bundle));
    // The folder may be one of the user's own (a repository): its README is never replaced.
    BundleReadme::requireReplaceable(folder);

    const std::vector<ExportedFile> videos =
        exportPresets(exports_, take, videoPresets(bundle, take.log), folder, std::nullopt, std::nullopt);
    // The videos stored any private-text scan: the stills hide the same regions without a second scan.
    const RenderDocument document = scannedDocument(exports_.documents, take, exports_.scan);
    // `presets` is moved into the request and must not be used after this. The stills go into an
    // images subfolder, so their README rows read images/... while the videos sit at the top.
    const StillPipeline::Result stills = stills_.make(StillPipeline::Request{.presets = std::move(presets),
                                                                             .times = std::nullopt,
                                                                             .style = style,
                                                                             .background = std::nullopt,
                                                                             .format = std::nullopt,
                                                                             .headlines = args.headlines,
                                                                             .headline = args.headline,
                                                                             .icon = icon},
                                                      take, document, folder / "images");
    // Written last, since it needs the results of both steps. The file mode follows the folder:
    // private inside the take's directory, ordinary elsewhere.
    const fs::path readme =
        BundleReadme::write(take.log.title, videos, stills.files, folder, take.fileModeIn(folder));

    // `ok` turns false with the first failed video or still and stays so, while the loops go on to
    // list every file.
    bool ok = true;
    bool thumbnailMissing = false;
    JSONValue::Array files;
    for (const ExportedFile& video : videos) {
        ok = ok && !video.error;
        files.push_back(video.json());
    }
    JSONValue::Array images;
    for (const StillPipeline::File& still : stills.files) {
        // The thumbnail depends on an app icon, so going without it is a hint and not a failure.
        // If all else worked and the thumbnail has no file, the answer has `ok` true and one note.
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
