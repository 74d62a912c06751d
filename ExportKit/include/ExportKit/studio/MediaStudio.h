#pragma once
// The one long-lived object that answers the media tools (render, export, screenshot of a take,
// storyboard, list_music): it decodes each call, finds the take and hands the work to the objects
// that do it with explicit inputs: the take planner (`TakePlanner`), the still pipeline
// (`StillPipeline`), the export run (`exportTool` over an `ExportEnvironment` that plans through the
// planner) and the export bundles (`ExportBundle`). None of them calls back into the studio.
//
// Every call runs with its own copies of the take and the document: a tool call (`handle`) on a thread
// of its own below the app's priority while its caller waits, the editor's calls on their caller's. The
// shared state (the export count, the planner's per-take result rectangles and source sizes) is
// never locked while planning, sampling, scanning or encoding; each read-modify-write of a take's
// render.json holds that take's lock (RenderDocuments), so a tool that stores one field never undoes
// another tool's save.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "DemoCore/documents/ProjectLibrary.h"
#include "DemoCore/documents/RenderDocument.h"
#include "DemoCore/documents/TakeLog.h"
#include "DemoCore/geometry/FrameDiff.h"
#include "DemoCore/json/JSONValue.h"
#include "DemoCore/process/Blocking.h"
#include "DemoCore/time/Clock.h"
#include "ExportKit/audio/MusicLibrary.h"
#include "ExportKit/presets/ExportPreset.h"
#include "ExportKit/stills/ImageInfo.h"
#include "ExportKit/stills/ScreenshotPreset.h"
#include "ExportKit/stills/StillComposition.h"
#include "ExportKit/studio/AutoRedaction.h"
#include "ExportKit/studio/LoadedTake.h"
#include "ExportKit/studio/MediaArgs.h"
#include "ExportKit/studio/PresetExport.h"
#include "ExportKit/studio/RenderDocuments.h"
#include "ExportKit/studio/StillPipeline.h"
#include "ExportKit/studio/TakePlanner.h"
#include "ExportKit/validation/ValidationReport.h"
#include "RenderCore/CutFinding.h"
#include "RenderCore/PlanAudio.h"
#include "RenderCore/PlanZooms.h"
#include "RenderCore/RenderPlan.h"
#include "RenderCore/TextSetter.h"

namespace clipmoor {

class MediaStudio {
  public:
    using LoadedTake = clipmoor::LoadedTake;

    struct Dependencies {
        std::filesystem::path libraryRoot;
        MusicLibrary& music;
        // The user's own audio files, described once (the composition root's, bounded).
        AudioSourceCache& audioSources;
        // "~" in the agent's paths.
        std::filesystem::path home;
        // Decoding work (sampling recordings for result rectangles).
        BlockingPool& pool;
        // Stamps saved documents.
        const Clock& clock;
        // The private-text scan; empty: a request to hide private text fails with "not_implemented".
        RedactScan scan;
        // The composed frames of a plan; empty: the render composition's (composedFrames).
        ExportEnvironment::Frames frames;
        // Null: the real pango text setter.
        std::shared_ptr<const TextSetter> text;
        // The encoder's speed preset, and a wrapper around each movie's output (tests go faster or
        // slower).
        std::string speedPreset = "medium";
        MovieEncoder::SinkWrapper wrapSink;
        // The app icon of a desktop-app target for its icon-layout stills (none when nothing usable
        // is found); empty: such stills need the agent's `icon`.
        std::function<std::optional<Bitmap>(const FlowTarget&)> desktopIcon;
        // Judges each written still; empty: the preset's rules (ImageValidator). Tests reject with it.
        std::function<ValidationReport(const ImageInfo&, const ScreenshotPreset&)> validateStill;
    };

    explicit MediaStudio(Dependencies dependencies);

    // The tool dispatch: the arguments decoded into the tool's record (a decoding failure is
    // "internal" naming the key path), then the handler. Throws ToolError only.
    JSONValue handle(const std::string& tool, const JSONValue& arguments);

    // Preset exports running now.
    std::int64_t activeExports() const { return activeExports_.load(); }
    const ProjectLibrary& library() const { return library_; }
    RenderDocuments& documents() { return documents_; }

    // "bad_request" for an absent or empty id, "not_found" when no project holds a readable take of
    // that id whose log names the same id.
    LoadedTake loadTake(const std::optional<std::string>& id) const;

    // The take planner's (TakePlanner): the plan of a take for one (resolved) preset, aimed at its
    // length window.
    RenderPlan plan(const LoadedTake& take, const RenderDocument& document, const ExportPreset& preset,
                    const ResolvedAudio& audio);
    // Where the screen reacted to each tap, by step number; computed once per take, never fails.
    ResultRects resultRects(const LoadedTake& take);
    // The recording's size as shown; remembered per take.
    Size sourceSize(const LoadedTake& take);
    // What the export run needs: the planner, the frames, the scan, the music, the documents.
    ExportEnvironment exportEnvironment();

    // The length window of a preset among the render's presets (closed range of seconds).
    static SecondsRange lengthWindow(const ExportPreset& preset, const std::vector<ExportPreset>& presets,
                                     const std::optional<std::string>& cut, std::optional<double> lengthS);
    // Three ids: the App Preview of the target, then x_16x9 and tiktok_9x16.
    static std::vector<std::string> defaultPresets(const TakeLog& log);

    // The tools.
    JSONValue render(const RenderArgs& args);
    JSONValue exportTake(const ExportArgs& args);
    JSONValue listMusic(const JSONValue& arguments);
    // The finished cut of one preset as a contact sheet: kept as storyboard-<preset>.png in the take
    // folder, returned as an in-memory JPEG with every frame's facts, the cut's findings and advice.
    JSONValue storyboard(const StoryboardArgs& args);
    // Stills of a take (App Store, launch, social) at their presets' exact sizes, kept in a folder.
    JSONValue screenshot(const ScreenshotArgs& args);

    // The still pipeline's request, entries and result.
    using StillRequest = StillPipeline::Request;
    using StillFile = StillPipeline::File;
    using Stills = StillPipeline::Result;
    // The still pipeline over the take's document with any pending private-text scan run and stored:
    // captures, redacts, composes, writes, reads back and validates; a single still's failure is
    // recorded in it and never ends the run, and a rejected still never replaces an earlier file.
    Stills makeStills(const StillRequest& request, const LoadedTake& take,
                      const std::filesystem::path& folder);
    // The presets of an "app_store" or "launch" bundle for a take's target (ExportBundle's).
    static std::vector<ScreenshotPreset> bundleStillRequests(const std::string& bundle,
                                                             const FlowTarget& target, bool all);
    // The caption shown at a raw time, as the document edits it; none without steps or when hidden
    // (the still pipeline's).
    static std::optional<std::string> defaultHeadline(const TakeLog& log, const RenderDocument& document,
                                                      double atMs);
    // Positions of the frames that differ enough from the last kept one (thumbnails in frame order;
    // the still pipeline's).
    static std::vector<std::size_t> distinctFrames(
        const std::vector<std::optional<FrameDiff::Thumbnail>>& thumbnails);

    // The advice that closes a storyboard: how many findings, where to look closer, what to check.
    static std::string storyboardNext(const std::vector<CutFinding>& findings);

    // ---- Export bundles and their README (bundles) ----
    // The export tool's `bundle` run (ExportBundle): an App Store or launch folder with the bundle's
    // videos, its stills in images/ and README.md. Refusals (bundle name, style, paths, a README.md
    // this app did not write) come before anything is written; one file's failure stays in its entry.
    JSONValue exportBundle(const ExportArgs& args, const LoadedTake& take);
    // README.md for a set of videos and stills in `folder` (made with its parents), titled with the
    // take's title; refuses to replace a README.md it did not write.
    std::filesystem::path writeReadme(const LoadedTake& take, const std::vector<ExportedFile>& videos,
                                      const std::vector<StillFile>& stills,
                                      const std::filesystem::path& folder);
    // "app_store": the take's App Preview preset; "launch": youtube_16x9, x_16x9, tiktok_9x16,
    // linkedin_16x9; any other name: none.
    static std::vector<std::string> bundleVideoPresets(const std::string& bundle, const TakeLog& log);
    // "app-store" for "app_store", "launch-kit" for any other name.
    static std::string bundleFolderName(const std::string& bundle);

    // Still previews (the take editor).
    // One small composed still of a take for a screenshot preset: the take's last still moment,
    // hidden where the document hides it, composed at the preset's size and scaled down so its longer
    // side is at most `maxSize` (never enlarged). None for an icon-layout preset. Throws ToolError
    // "bad_request" "The take has no frames." without still moments, and the capture's, the
    // redaction's and the background's errors.
    std::optional<Bitmap> thumbnail(const LoadedTake& take, const ScreenshotPreset& preset,
                                    StillComposer::Style style, int maxSize);

  private:
    JSONValue dispatch(const std::string& tool, const JSONValue& arguments);
    // The take's document with a pending private-text scan run and stored (only its result is
    // written back, so a concurrent save keeps its edits).
    RenderDocument scannedDocument(const LoadedTake& take);

    ProjectLibrary library_;
    MusicLibrary& music_;
    AudioSourceCache& audioSources_;
    std::filesystem::path home_;
    RedactScan scan_;
    ExportEnvironment::Frames frames_;
    std::string speedPreset_;
    MovieEncoder::SinkWrapper wrapSink_;
    RenderDocuments documents_;
    TakePlanner planner_;
    StillPipeline stills_;

    std::atomic<std::int64_t> activeExports_{0};
};

}  // namespace clipmoor
