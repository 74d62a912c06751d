/*
 * Turns a validation report into JSON and adds to each known finding a hint on how to put it
 * right. The finding's code is the link: it is the key into a table of fixes that is built once
 * and shared by failures and warnings. PreviewCandidate::from supplies the other end of the path,
 * copying the facts measured from a finished file into the form that the validator checks.
 */
#include "ExportKit/validation/ValidationReport.h"

#include <utility>

namespace clipmoor {

namespace {

using Fixes = std::map<std::string, std::string, std::less<>>;

// The keys must equal the codes that the checks put into their findings, for example "crop" or
// "audio_rate". Renaming a code on one side only raises no error: the finding just loses its hint.
// The hints name tool arguments, so they have to follow changes to those too.
Fixes makeFixes() {
    const std::pair<const char*, const char*> pairs[] = {
        {"duration",
         "render with `trim` {from_ms, to_ms}, `remove` [{step}] (cut whole steps out of the middle) or "
         "`cut: "
         "\"per_preset\"`, or film a take with more or fewer steps; check duration_s in the render result "
         "before "
         "exporting again."},
        {"size",
         "Export the preset again without overriding its size; for Mac previews film a 16:9 window "
         "(prepare_macos window_size [1280, 720])."},
        {"frame_rate", "Export App Previews at 30 fps (omit `fps`)."},
        {"file_size",
         "Export with the default H.264 codec instead of ProRes, or shorten the cut with `trim`."},
        {"codec", "Export with the default codec (H.264) or codec: \"prores_422_hq\"."},
        {"profile", "Export with the default codec settings (omit `codec`)."},
        {"level", "Export with the default codec settings (omit `codec`)."},
        {"audio_missing", "Export again: Clipmoor adds a silent stereo track to App Previews."},
        {"audio_codec", "Export again with the default settings (AAC stereo)."},
        {"audio_channels", "Export again with the default settings (AAC stereo)."},
        {"audio_rate", "Export again with the default settings (48 kHz)."},
        {"frame_or_background",
         "App Previews are never decorated: export app_preview_* presets as they are."},
        {"caption_text",
         "render with `captions: [{step, text}]` (rewrite) or `{step, hidden: true}`, then export."},
        {"crop", "Film at the preset's aspect ratio (Mac: prepare_macos window_size [1280, 720])."},
        {"bitrate", "Usually fine; export with the default settings to stay within Apple's guidance."},
        {"codec_unlisted", "Prefer the default H.264 for App Previews."},
        {"audio_loud", "Lower music.volume (or audio[].volume) and export again; Clipmoor aims at -16 LUFS."},
        {"audio_quiet", "Raise music.volume toward 1, or check the source file is not near-silent."},
        {"audio_peak",
         "Lower the volume of the loudest clip; the limiter keeps peaks under -1.5 dBFS normally."},
        {"length_target",
         "Too long: cut steps the video can do without (`remove` [{step}] or {from_ms, to_ms}), trim the "
         "start or "
         "end (`trim`) or drop slow_mo; too short: slow_mo on the hero step or a `speed` rate below 1. Or "
         "film the "
         "take with fewer or more steps. Render again and check `length` before exporting; tell the user the "
         "real "
         "length."},
        {"gif_large",
         "Shorten the cut (render `trim` or `speed`), or render with fewer zooms (camera moves redraw the "
         "whole "
         "frame); for a pull request, an MP4 (x_16x9) also plays inline."},
    };
    Fixes fixes;
    // emplace does not overwrite, so if a code were listed twice the first hint would stay.
    for (const auto& [code, hint] : pairs)
        fixes.emplace(code, hint);
    return fixes;
}

// Keeps the findings in the order in which the checks added them. No findings give an empty array,
// not null.
JSONValue findingsJSON(const std::vector<ValidationReport::Finding>& findings) {
    const Fixes& fixes = ValidationReport::fixes();
    JSONValue::Array array;
    array.reserve(findings.size());
    for (const auto& finding : findings) {
        JSONValue::Object object{{"code", finding.code}, {"message", finding.message}};
        // A code without an entry is still reported with its message; only the "fix" member is
        // left out.
        if (auto fix = fixes.find(finding.code); fix != fixes.end())
            object.emplace("fix", fix->second);
        array.emplace_back(std::move(object));
    }
    return array;
}

}  // namespace

const std::map<std::string, std::string, std::less<>>& ValidationReport::fixes() {
    // Built on the first call and kept until the program ends, so callers may hold the reference.
    // C++ runs this initialization once even when several threads arrive together, and the table
    // is const afterwards.
    static const Fixes table = makeFixes();
    return table;
}

JSONValue ValidationReport::json() const {
    // Both lists go through the same function, so a warning carries a fix in the same way as a
    // failure, and both keys are present even when empty.
    return JSONValue::object({{"preset", preset},
                              {"passed", passed()},
                              {"failures", findingsJSON(failures)},
                              {"warnings", findingsJSON(warnings)}});
}

// Decoration, captions and crop cannot be read from the encoded file, so the caller has to pass
// them in. Everything else is copied as measured, including file size and loudness, which a
// prediction from a plan does not have; the checks that need those can therefore fire only on this
// path.
PreviewCandidate PreviewCandidate::from(const MediaInfo& info, bool decorated,
                                        std::vector<std::string> captions, double cropFraction) {
    PreviewCandidate candidate;
    candidate.width = info.width;
    candidate.height = info.height;
    candidate.fps = info.fps;
    candidate.durationSeconds = info.durationSeconds;
    candidate.videoCodec = info.videoCodec;
    // Facts that could not be read stay unset here, and the validator decides for each one whether
    // that passes or fails.
    candidate.profile = info.profile;
    candidate.level = info.level;
    candidate.bitrate = info.videoBitrate;
    candidate.decorated = decorated;
    candidate.audioCodec = info.audioCodec;
    candidate.audioChannels = info.audioChannels;
    candidate.audioSampleRate = info.audioSampleRate;
    candidate.fileBytes = info.fileBytes;
    // captions came in by value, so it can be moved into the candidate without a second copy.
    candidate.captions = std::move(captions);
    candidate.cropFraction = cropFraction;
    candidate.audioLufs = info.audioLufs;
    candidate.audioPeakDb = info.audioPeakDb;
    return candidate;
}

}  // namespace clipmoor
