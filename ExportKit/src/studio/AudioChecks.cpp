/*
 * Checks the sound and caption settings of a render document, turns its music and clips into
 * sources, and builds the plan for the editor's preview. The checks throw a bad request at the
 * first fault and change nothing. previewPlan does not run them; it calls resolveAudio itself and
 * carries on without sound if that throws, whereas other callers of resolveAudio get the error.
 */
#include "ExportKit/studio/AudioChecks.h"

#include <fmt/format.h>

#include <algorithm>
#include <limits>

#include "DemoCore/errors/BadRequest.h"
#include "DemoCore/errors/ToolError.h"
#include "DemoCore/text/TrimmedText.h"
#include "ExportKit/audio/AudioFiles.h"
#include "Soundtrack/MusicCatalog.h"

namespace clipmoor {

namespace fs = std::filesystem;

namespace {

// Space characters and tabs only: a line break in a file name is kept, and then fails to open.
bool hasStep(const TakeLog& log, std::int64_t index) {
    // Compares the index stored in the step, not its position in the list.
    return std::ranges::any_of(log.steps, [&](const TakeStep& step) { return step.index == index; });
}

}  // namespace

void checkMusic(const std::optional<MusicSettings>& music) {
    if (!music)
        return;
    // A file takes precedence: when both are given, the track name is not looked up, and
    // resolveAudio makes the same choice.
    if (!music->file) {
        if (!music->track)
            throw badRequest("music needs `track` (from list_music) or `file`.");
        (void)MusicCatalog::track(*music->track);
    }
    // The range test is negated so that NaN, which fails both comparisons, is rejected too; the
    // volume check below does the same.
    if (music->duckDb && !(*music->duckDb >= -40 && *music->duckDb <= 0))
        throw badRequest("music.duck_db must be -40 to 0 (default -12).");
    if (music->volumeRanges) {
        for (std::size_t i = 0; i < music->volumeRanges->size(); ++i) {
            const VolumeRange& range = (*music->volumeRanges)[i];
            if (!(range.volume >= 0 && range.volume <= 1) || !(range.toMs > range.fromMs))
                throw badRequest(fmt::format(
                    "music.volume_ranges[{}]: volume must be 0-1 and to_ms after from_ms (raw take ms).", i));
        }
    }
}

void checkSoundAndTexts(const RenderDocument& document, const TakeLog& log) {
    checkMusic(document.music);
    // A named empty list lets the conditional yield a reference, so the document's list is not
    // copied.
    const std::vector<AudioClip> noAudio;
    const std::vector<AudioClip>& audio = document.audio ? *document.audio : noAudio;
    for (std::size_t i = 0; i < audio.size(); ++i) {
        const AudioClip& clip = audio[i];
        if (ascii::trimmed(clip.file, " \t").empty())
            throw badRequest(fmt::format("audio[{}].file is empty.", i));
        // A step takes precedence over start_ms, which is demanded only when no step is given.
        if (clip.step) {
            if (!hasStep(log, *clip.step)) {
                // Shown from 1; a stored index near the integer limit must not overflow.
                const std::string shown = *clip.step == std::numeric_limits<std::int64_t>::max()
                                              ? "9223372036854775808"
                                              : std::to_string(*clip.step + 1);
                throw badRequest(fmt::format(
                    "audio[{}].step: the take has no step {} (steps are numbered from 1).", i, shown));
            }
        } else if (!clip.startMs) {
            throw badRequest(fmt::format("audio[{}] needs `step` or `start_ms`.", i));
        }
    }
    const std::vector<TextCaption> noTexts;
    const std::vector<TextCaption>& texts = document.texts ? *document.texts : noTexts;
    for (std::size_t k = 0; k < texts.size(); ++k) {
        const TextCaption& caption = texts[k];
        if (!(caption.startMs < caption.endMs))
            throw badRequest(
                fmt::format("captions: the free caption #{} needs end_ms after start_ms.", k + 1));
    }
}

ResolvedAudio resolveAudio(const RenderDocument& document, MusicLibrary& music, AudioSourceCache& sources,
                           const fs::path& home) {
    ResolvedAudio resolved;
    if (document.music) {
        if (document.music->file) {
            resolved.music = sources.source(existingFileURL(*document.music->file, "music.file", home));
        } else if (document.music->track) {
            resolved.music = music.source(MusicCatalog::track(*document.music->track));
        }
    }
    const std::size_t entries = document.audio ? document.audio->size() : 0;
    for (std::size_t i = 0; i < entries; ++i) {
        // The position in the document goes into the field name, so an error can point to the
        // entry at fault.
        const fs::path file =
            existingFileURL((*document.audio)[i].file, fmt::format("audio[{}].file", i), home);
        // Keyed by the clip's position in document.audio, so reordering that list changes which
        // source belongs to which key.
        resolved.clips[static_cast<std::int64_t>(i)] = sources.source(file);
    }
    return resolved;
}

std::optional<SecondsRange> previewLengthWindow(const std::vector<ExportPreset>& presets,
                                                std::optional<double> lengthS) {
    const std::optional<SecondsRange> common = commonDuration(presets);
    if (!lengthS)
        return common;
    // One second either way, but never starting below 1: a wish of 15 gives 14 to 16, a wish of
    // 1.5 gives 1 to 2.5.
    const SecondsRange band{std::max(1.0, *lengthS - 1), *lengthS + 1};
    if (!common)
        return band;
    // With presets allowing 15 to 30, a wish of 15 narrows to 15 to 16. A wish of 40 gives 39 to
    // 30, which is empty, so the presets' own range is used.
    const SecondsRange cut{std::max(common->lower, band.lower), std::min(common->upper, band.upper)};
    if (cut.upper >= cut.lower)
        return cut;
    return common;
}

RenderPlan previewPlan(const TakeLog& log, const RenderDocument& document, const PreviewInputs& inputs,
                       MusicLibrary& music, AudioSourceCache& sources, const TextSetter& text) {
    std::vector<ExportPreset> presets;
    presets.reserve(document.presets.size());
    // Done outside the try below, so an error from a preset lookup reaches the caller instead of
    // being swallowed with the sound errors.
    for (const std::string& id : document.presets)
        presets.push_back(ExportPreset::named(id));
    ResolvedAudio audio;
    try {
        audio = resolveAudio(document, music, sources, inputs.home);
    } catch (...) {
        // The editor still shows the picture when a sound file is missing or a download fails.
        audio = {};
    }
    // A square video counts as landscape, since only a greater height makes it portrait.
    const bool portrait = inputs.videoSize.height > inputs.videoSize.width;
    const RenderOutput output = RenderOutput::preview(portrait);
    std::optional<LengthRange> window;
    if (auto range = previewLengthWindow(presets, document.lengthS))
        window = LengthRange{range->lower, range->upper};
    return RenderPlan::make(log, document, output, window, inputs.videoSize, inputs.resultRects,
                            std::move(audio), text);
}

}  // namespace clipmoor
