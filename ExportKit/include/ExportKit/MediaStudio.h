#pragma once
// The one long-lived object that answers the media tools (render, export, screenshot of a take,
// storyboard, list_music) and the shared steps they use: finding a take, reading and saving its
// render.json, choosing default presets, planning a take for one preset.
//
// Every call runs on its caller's thread with its own copies of the take and the document. The
// shared state (the export count, the per-take result rectangles and source sizes) sits under one
// mutex that is never held while planning, sampling, scanning or encoding; each read-modify-write
// of a take's render.json holds that take's lock (RenderDocuments), so a tool that stores one field
// never undoes another tool's save.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "DemoCore/documents/ProjectLibrary.h"
#include "DemoCore/documents/RenderDocument.h"
#include "DemoCore/documents/TakeLog.h"
#include "DemoCore/json/JSONValue.h"
#include "DemoCore/process/Blocking.h"
#include "DemoCore/time/Clock.h"
#include "ExportKit/AutoRedaction.h"
#include "ExportKit/ExportPreset.h"
#include "ExportKit/LoadedTake.h"
#include "ExportKit/MediaArgs.h"
#include "ExportKit/MusicLibrary.h"
#include "ExportKit/PresetExport.h"
#include "ExportKit/RenderDocuments.h"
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

    // The plan of a take for one (resolved) preset, aimed at its length window.
    RenderPlan plan(const LoadedTake& take, const RenderDocument& document, const ExportPreset& preset,
                    const ResolvedAudio& audio);
    // Where the screen reacted to each tap, by step number; computed once per take, never fails.
    ResultRects resultRects(const LoadedTake& take);
    // The recording's size as shown; remembered per take.
    Size sourceSize(const LoadedTake& take);
    // What the export run needs of this studio.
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

  private:
    JSONValue dispatch(const std::string& tool, const JSONValue& arguments);

    ProjectLibrary library_;
    MusicLibrary& music_;
    std::filesystem::path home_;
    BlockingPool& pool_;
    RedactScan scan_;
    ExportEnvironment::Frames frames_;
    std::shared_ptr<const TextSetter> text_;
    std::string speedPreset_;
    MovieEncoder::SinkWrapper wrapSink_;
    RenderDocuments documents_;

    std::atomic<std::int64_t> activeExports_{0};
    std::mutex mutex_;
    std::map<std::string, ResultRects> resultCache_;
    std::map<std::string, Size> sizeCache_;
};

}  // namespace clipmoor
