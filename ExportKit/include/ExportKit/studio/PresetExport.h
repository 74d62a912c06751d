#pragma once
// Exporting a take to a list of presets: each preset planned, checked against its rules before any
// frame is rendered, rendered, encoded under a temporary name, read back, measured, validated, and
// only then given its name. A rejected or unreadable file is dropped, so a good file exported earlier
// under the same name stays. One preset's failure is recorded in its entry and the run goes on.
//
// The render document is read once; what the run stores (the scan result, the exported preset ids)
// is written under the take's lock into the document as read again then, so a render saved meanwhile
// keeps its edits.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "DemoCore/json/JSONValue.h"
#include "ExportKit/audio/AudioFiles.h"
#include "ExportKit/audio/MusicLibrary.h"
#include "ExportKit/presets/ExportPreset.h"
#include "ExportKit/studio/AutoRedaction.h"
#include "ExportKit/studio/LoadedTake.h"
#include "ExportKit/studio/RenderDocuments.h"
#include "ExportKit/validation/AppPreviewValidator.h"
#include "ExportKit/validation/ValidationReport.h"
#include "MediaIO/ComposedFrames.h"
#include "MediaIO/MediaInfo.h"
#include "MediaIO/MovieEncoder.h"
#include "RenderCore/PlanAudio.h"
#include "RenderCore/RenderPlan.h"

namespace clipmoor {

// The outcome of exporting one preset.
struct ExportedFile {
    std::string preset;
    std::optional<std::filesystem::path> url;  // absent when nothing valid was written
    std::optional<MediaInfo> info;             // what the written file holds, as read back
    ValidationReport report;
    std::optional<std::string> error;  // "validation_failed", or the hint of what stopped the preset

    // {"preset", "file" (path or null), "validation", "media" (when read back), "error" (when failed)}.
    JSONValue json() const;
};

// What the run needs from the media studio and the render core.
struct ExportEnvironment {
    // The plan of one take for one resolved preset.
    using Plan = std::function<RenderPlan(const LoadedTake&, const RenderDocument&, const ExportPreset&,
                                          const ResolvedAudio&)>;
    // A fresh reader of the composed frames of a plan over the recording, from its first frame.
    using Frames = std::function<std::unique_ptr<ComposedFrameReader>(
        const RenderPlan&, const std::filesystem::path& recording)>;

    Plan plan;
    Frames frames;
    RedactScan scan;
    MusicLibrary& music;
    // The user's own audio files, described once.
    AudioSourceCache& audioSources;
    RenderDocuments& documents;
    // Raised for the whole of every run, whatever way it ends.
    std::atomic<std::int64_t>& activeExports;
    // Where "~" of the user's paths points.
    std::filesystem::path home;
    // The x264/x265 speed preset (tests go faster).
    std::string speedPreset = "medium";
    // Tests put a failing sink in front of each movie's.
    MovieEncoder::SinkWrapper wrapSink;
};

// Called with a preset id and the fraction of it done; from the encoder's thread.
using ExportProgress = std::function<void(const std::string& preset, double fraction)>;

// The render core's finished frames of a plan over the recording, drawn on all cores: what the app
// gives as `ExportEnvironment::frames`. Throws the composition's errors (a recording without video).
std::unique_ptr<ComposedFrameReader> composedFrames(const RenderPlan& plan,
                                                    const std::filesystem::path& recording);

// The facts of a plan that the export rules predict from.
PlannedRender plannedRender(const RenderPlan& plan);

// Keeps the first finding of each code, ordered by code.
std::vector<ValidationReport::Finding> distinctWarnings(
    const std::vector<ValidationReport::Finding>& warnings);

// "h264", "hevc" or "prores_422_hq"; anything else (also "gif") throws ToolError "bad_request".
VideoCodec parseCodec(std::string_view text);

// One preset into `folder` as "<take id>-<preset file name>"; never throws.
ExportedFile exportPreset(const ExportEnvironment& environment, const LoadedTake& take,
                          const RenderDocument& document, const ExportPreset& preset,
                          const std::filesystem::path& folder, const ResolvedAudio& audio,
                          const ExportProgress& progress = {});

// Every preset, in order, into `folder` (absent: the take's exports folder). Throws before the first
// preset is exported (unknown id, a codec or rate no preset allows, the document, the scan, the
// sound checks and sources); afterwards every failure stays in its preset's entry.
std::vector<ExportedFile> exportPresets(const ExportEnvironment& environment, const LoadedTake& take,
                                        const std::vector<std::string>& presetIds,
                                        const std::optional<std::filesystem::path>& folder,
                                        std::optional<VideoCodec> codec, std::optional<std::int64_t> fps,
                                        const ExportProgress& progress = {});

}  // namespace clipmoor
