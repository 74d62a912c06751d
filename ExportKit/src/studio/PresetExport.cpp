/*
 * Exports one take to a list of presets and returns one result per preset, holding either a
 * finished file or an error. The batch call settles codec, frame rate, document, folder and audio
 * once, then runs the presets one after another. Each preset is planned, judged from the plan,
 * written under a temporary name, measured, judged again and then moved to its final name. An
 * exception in the shared steps ends the whole run, while one inside a preset becomes that
 * preset's result, so the rest still run.
 */
#include "ExportKit/studio/PresetExport.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "DemoCore/documents/SafePathComponent.h"
#include "DemoCore/errors/ToolError.h"
#include "ExportKit/audio/AudioFiles.h"
#include "ExportKit/movie/MovieWriter.h"
#include "ExportKit/studio/AudioChecks.h"
#include "ExportKit/validation/LengthTarget.h"
#include "ExportKit/validation/MediaInfoJSON.h"
#include "MediaIO/GIFMovieWriter.h"

namespace clipmoor {

namespace fs = std::filesystem;

namespace {

// Used for a failed prediction and for a failed written file alike; the two differ in that the
// second also carries media info.
constexpr std::string_view validationFailed = "validation_failed";

// An exception leaves no validation result to pass on, so the report gets just the preset id and
// the error takes the hint.
ExportedFile failed(const ExportPreset& preset, const ToolError& error) {
    ExportedFile file;
    file.preset = preset.id;
    file.report.preset = preset.id;
    file.error = error.hint;
    return file;
}

// Keeps the run's count up from its first step to its last, however it ends.
class ActiveExport {
  public:
    // Counting down in the destructor keeps the count right even when a shared step throws, such
    // as a codec that no preset allows.
    explicit ActiveExport(std::atomic<std::int64_t>& count) : count_(count) { ++count_; }
    ~ActiveExport() { --count_; }
    // A copy would count down a second time without ever having counted up.
    ActiveExport(const ActiveExport&) = delete;
    ActiveExport& operator=(const ActiveExport&) = delete;

  private:
    std::atomic<std::int64_t>& count_;
};

// Keeps cue order and repeated texts, and feeds both the prediction and the check of the written
// file, so both judge the same captions.
std::vector<std::string> captionTexts(const RenderPlan& plan) {
    std::vector<std::string> texts;
    texts.reserve(plan.cues.size());
    for (const CaptionCue& cue : plan.cues)
        texts.push_back(cue.text);
    return texts;
}

// What a written file is judged on; the crop is the prediction's.
PreviewCandidate candidateFor(const MediaInfo& info, const RenderPlan& plan, const ExportPreset& preset) {
    // The crop comes from the plan's layout rather than from the encoded file, so the prediction
    // is worked out again here from the same plan.
    const double crop = AppPreviewValidator::predict(plannedRender(plan), preset).cropFraction;
    return PreviewCandidate::from(info, plan.output.decorated, captionTexts(plan), crop);
}

// A written file under its temporary name, whichever writer made it.
struct Written {
    // One of gif and movie must be set before use: the methods below look at gif first and
    // otherwise dereference movie without a check.
    std::unique_ptr<PendingFile> gif;
    std::optional<PendingMovie> movie;
    MediaInfo info;

    const fs::path& temporaryPath() const { return gif ? gif->temporaryPath() : movie->temporaryPath(); }
    void commit() {
        if (gif)
            gif->commit();
        else
            movie->commit();
    }
};

// Both branches leave the result uncommitted, so the caller can still measure and reject it.
Written write(const ExportEnvironment& environment, const LoadedTake& take, const RenderPlan& plan,
              const ExportPreset& preset, const fs::path& destination, const ExportProgress& progress) {
    const fs::path recording = take.recording();
    Written written;
    if (preset.isGIF()) {
        // Stays empty when the caller wants no progress, because calling through an empty callback
        // would fail.
        GIFMovieWriter::Progress gifProgress;
        if (progress)
            gifProgress = [&](double fraction) { progress(preset.id, fraction); };
        written.gif =
            GIFMovieWriter::write([&] { return environment.frames(plan, recording); }, preset.fps,
                                  destination, gifProgress, {}, take.fileModeIn(destination.parent_path()));
        // Read back before the file takes its name: an unreadable GIF never replaces a good one.
        written.info = GIFMovieWriter::probe(written.gif->temporaryPath(), preset.fps);
        return written;
    }
    // The options hold a bare pointer to this mixer, so it must stay alive until the writer
    // returns. A preset without audio passes null.
    std::unique_ptr<AudioMixer> mixer;
    if (preset.audio)
        mixer = MovieWriter::makeMixer(plan.audio);
    MovieWriter::Options options;
    options.mixer = mixer.get();
    options.speedPreset = environment.speedPreset;
    options.wrapSink = environment.wrapSink;
    options.fileMode = take.fileModeIn(destination.parent_path());
    // Holds its own copies of the id and the callback, since the options are moved into the
    // writer.
    if (progress)
        options.progress = [id = preset.id, progress](double fraction) { progress(id, fraction); };
    std::unique_ptr<ComposedFrameReader> frames = environment.frames(plan, recording);
    written.movie.emplace(MovieWriter::write(*frames, preset, destination, std::move(options)));
    written.info = written.movie->info();
    return written;
}

}  // namespace

// "file" is always there and stays null until a file is committed; "media" and "error" appear when
// set. A file rejected after writing thus shows null, its media and an error.
JSONValue ExportedFile::json() const {
    JSONValue::Object object;
    object.emplace("preset", preset);
    object.emplace("file", nullptr);
    if (url)
        object.at("file") = url->string();
    object.emplace("validation", report.json());
    if (info)
        object.emplace("media", mediaInfoJSON(*info));
    if (error)
        object.emplace("error", *error);
    return object;
}

// Gathers what the validator can judge before a frame is encoded.
PlannedRender plannedRender(const RenderPlan& plan) {
    PlannedRender facts;
    facts.width = plan.output.width;
    facts.height = plan.output.height;
    facts.fps = plan.output.fps;
    facts.decorated = plan.output.decorated;
    facts.frameCount = plan.frameCount();
    facts.captions = captionTexts(plan);
    facts.contentWidth = plan.layout.content.width;
    facts.contentHeight = plan.layout.content.height;
    return facts;
}

// Keeps the first finding of each code and drops later ones even if their other fields differ,
// then sorts by code: b, a, b becomes a and the first b.
std::vector<ValidationReport::Finding> distinctWarnings(
    const std::vector<ValidationReport::Finding>& warnings) {
    std::vector<ValidationReport::Finding> kept;
    for (const ValidationReport::Finding& finding : warnings) {
        if (std::ranges::none_of(kept, [&](const auto& other) { return other.code == finding.code; }))
            kept.push_back(finding);
    }
    std::ranges::stable_sort(kept, {}, &ValidationReport::Finding::code);
    return kept;
}

VideoCodec parseCodec(std::string_view text) {
    const std::optional<VideoCodec> codec = VideoCodecs::fromRawValue(text);
    // GIF is a known codec but is reached through its own preset, so it gets the same error as an
    // unknown name and is left out of the listed choices.
    if (codec && *codec != VideoCodec::gif)
        return *codec;
    std::string names;
    for (VideoCodec candidate : VideoCodecs::all) {
        if (candidate == VideoCodec::gif)
            continue;
        if (!names.empty())
            names += ", ";
        names += VideoCodecs::rawValue(candidate);
    }
    throw ToolError(std::string(codes::badRequest),
                    "codec must be " + names + " (GIF: the readme_gif preset).");
}

ExportedFile exportPreset(const ExportEnvironment& environment, const LoadedTake& take,
                          const RenderDocument& document, const ExportPreset& preset, const fs::path& folder,
                          const ResolvedAudio& audio, const ExportProgress& progress) {
    try {
        const RenderPlan plan = environment.plan(take, document, preset, audio);

        // A render that would break the rules stops here, before the cost of encoding. Its result
        // has no media info.
        ValidationReport predicted =
            AppPreviewValidator::validate(plannedRender(plan), preset, document.lengthS);
        if (!predicted.passed()) {
            ExportedFile file;
            file.preset = preset.id;
            file.report = std::move(predicted);
            file.error = std::string(validationFailed);
            return file;
        }

        // The take id in front keeps exports of different takes apart in a shared folder.
        const fs::path destination =
            appendingComponent(folder, take.log.takeId + "-" + preset.fileName(), "export file name");
        Written written = write(environment, take, plan, preset, destination, progress);
        MediaInfo info = written.info;

        // Loudness is measured on the temporary file, and just when the plan really has sound.
        if (preset.audio && !plan.audio.clips.empty()) {
            if (auto loudness = AudioFiles::loudness(written.temporaryPath())) {
                // Digital silence measures as minus infinity, which JSON cannot hold, so a value
                // that is not finite is left unset.
                info.audioLufs =
                    std::isfinite(loudness->integrated) ? std::optional(loudness->integrated) : std::nullopt;
                info.audioPeakDb = std::isfinite(loudness->samplePeakDb)
                                       ? std::optional(loudness->samplePeakDb)
                                       : std::nullopt;
            }
        }

        ValidationReport measured = AppPreviewValidator::validate(candidateFor(info, plan, preset), preset);
        // The wanted length is compared with the measured duration, not the planned one.
        if (auto finding = LengthTarget::finding(document.lengthS, info.durationSeconds, preset))
            measured.warnings.push_back(std::move(*finding));
        measured.warnings = distinctWarnings(measured.warnings);

        ExportedFile file;
        file.preset = preset.id;
        file.info = std::move(info);
        file.report = std::move(measured);
        // The report was moved into the result above, so it is read from there. Media info is
        // already set, which lets a rejected file still show its measurements.
        if (!file.report.passed()) {
            // Dropping the pending file removes it; whatever was at the destination stays.
            file.error = std::string(validationFailed);
            return file;
        }
        // The URL is set after the commit, so a commit that throws never reports a file that is
        // not in place.
        written.commit();
        file.url = destination;
        return file;
    } catch (const std::exception& error) {
        return failed(preset, ToolError::from(error));
    } catch (...) {
        return failed(preset, ToolError::fromCurrentException());
    }
}

std::vector<ExportedFile> exportPresets(const ExportEnvironment& environment, const LoadedTake& take,
                                        const std::vector<std::string>& presetIds,
                                        const std::optional<fs::path>& folder,
                                        std::optional<VideoCodec> codec, std::optional<std::int64_t> fps,
                                        const ExportProgress& progress) {
    // Needs a name: an unnamed temporary would count down again at the end of this line.
    const ActiveExport active(environment.activeExports);

    std::vector<ExportPreset> presets;
    presets.reserve(presetIds.size());
    for (const std::string& id : presetIds)
        presets.push_back(ExportPreset::named(id));

    const auto allows = [](const auto& values, const auto& value) {
        return std::ranges::find(values, value) != values.end();
    };
    // A requested codec is refused just when no preset in the list can take it; one match is
    // enough to go on.
    if (codec && std::ranges::none_of(presets, [&](const auto& p) { return allows(p.codecs(), *codec); }))
        throw ToolError(std::string(codes::badRequest),
                        fmt::format("None of these presets exports as {}.", VideoCodecs::rawValue(*codec)));
    if (fps && std::ranges::none_of(presets, [&](const auto& p) { return allows(p.frameRates(), *fps); }))
        throw ToolError(
            std::string(codes::badRequest),
            fmt::format(
                "None of these presets exports at {} fps (60 fps: appstore_header, appstore_search_3x2).",
                *fps));
    std::vector<ExportPreset> resolved;
    resolved.reserve(presets.size());
    for (const ExportPreset& preset : presets) {
        // A preset that cannot take the requested value is resolved without it. With 60 fps asked
        // for, appstore_header gets 60, while a preset lacking that rate gets no override.
        const std::optional<VideoCodec> ownCodec =
            codec && allows(preset.codecs(), *codec) ? codec : std::optional<VideoCodec>();
        const std::optional<std::int64_t> ownFps =
            fps && allows(preset.frameRates(), *fps) ? fps : std::optional<std::int64_t>();
        resolved.push_back(preset.resolved(ownCodec, ownFps));
    }

    RenderDocument document = scannedDocument(environment.documents, take, environment.scan);
    // The update reads the stored document again under its lock, so its result replaces the
    // scanned copy. Preset ids already listed are not added twice.
    document = environment.documents.update(take, [&](RenderDocument& stored) {
        for (const ExportPreset& preset : resolved) {
            if (!allows(stored.presets, preset.id))
                stored.presets.push_back(preset.id);
        }
    });

    const fs::path destination = folder.value_or(take.exportsDirectory());
    take.createOutputFolder(destination);
    // Sound and texts are checked before the first preset, so a bad document fails the run without
    // encoding anything.
    checkSoundAndTexts(document, take.log);
    // Resolved once and shared, so all presets use the same sound.
    const ResolvedAudio audio =
        resolveAudio(document, environment.music, environment.audioSources, environment.home);

    std::vector<ExportedFile> files;
    files.reserve(resolved.size());
    for (const ExportPreset& preset : resolved)
        files.push_back(exportPreset(environment, take, document, preset, destination, audio, progress));
    return files;
}

}  // namespace clipmoor
