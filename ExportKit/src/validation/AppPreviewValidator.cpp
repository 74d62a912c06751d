/*
 * Checks the facts of a video, measured or predicted, against a preset and sorts what it finds
 * into failures and warnings. App Preview presets pass through the size, codec, audio and
 * presentation checks, whose findings are failures, and then the encoding and loudness checks,
 * whose findings are warnings. Other presets get only loudness and GIF warnings. predict fills the
 * same candidate from a plan, so a cut can be judged by the same rules before it is encoded. The
 * list handed to a group decides how serious its findings are.
 */
#include "ExportKit/validation/AppPreviewValidator.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "Captions/CaptionLint.h"
#include "ExportKit/validation/LengthTarget.h"

namespace clipmoor::AppPreviewValidator {

namespace {

using Finding = ValidationReport::Finding;
using Findings = std::vector<Finding>;

constexpr double bytesPerMB = 1048576.0;

std::string sizeText(std::int64_t width, std::int64_t height) {
    return fmt::format("{}\u00d7{}", width, height);
}

void sizeGroup(const PreviewCandidate& c, const ExportPreset& preset, Findings& out) {
    // Sizes must match exactly. A preset that follows the content also takes the turned size:
    // 1920x1080 then accepts 1080x1920, and both appear in the message.
    std::vector<std::pair<std::int64_t, std::int64_t>> accepted{{preset.width, preset.height}};
    if (preset.orientation == ExportPreset::Orientation::followContent)
        accepted.emplace_back(preset.height, preset.width);
    const bool fits = std::any_of(accepted.begin(), accepted.end(), [&](const auto& size) {
        return size.first == c.width && size.second == c.height;
    });
    if (!fits) {
        std::string sizes;
        for (std::size_t i = 0; i < accepted.size(); ++i)
            sizes += (i ? " or " : "") + sizeText(accepted[i].first, accepted[i].second);
        out.push_back({"size", sizeText(c.width, c.height) + " is not accepted; use " + sizes + "."});
    }
    // The margin of 0.01 lets a measured rate such as 30.005 pass as 30, while 30.02 is refused.
    if (c.fps > 30.01)
        out.push_back({"frame_rate", fmt::format("{:.2f} fps; App Previews allow at most 30 fps.", c.fps)});
    // The test reads the preset's range but the message spells out 15-30, so the two must be kept
    // in step.
    if (!preset.duration.contains(c.durationSeconds)) {  // false for NaN too
        out.push_back(
            {"duration", fmt::format("{:.2f} s; App Previews must be 15-30 s. Trim, or add or remove steps.",
                                     c.durationSeconds)});
    }
    // Skipped when the size is unknown, as it is for a predicted render. The message shows whole
    // megabytes: 629145600 bytes reads as 600 MB.
    if (c.fileBytes && *c.fileBytes > maxFileBytes) {
        out.push_back({"file_size", fmt::format("{} MB; App Previews are at most 500 MB.",
                                                *c.fileBytes / static_cast<std::int64_t>(bytesPerMB))});
    }
}

// The codec picks the rules, since profile numbers mean different things in H.264 and HEVC. ProRes
// 422 HQ (apch) has an empty branch so that it passes without falling into the refusal at the end.
// A profile or level that is not known raises nothing.
void codecGroup(const PreviewCandidate& c, Findings& out) {
    const std::string& code = c.videoCodec;
    if (code == "avc1") {
        // 66, 77 and 100 are the H.264 numbers for Baseline, Main and High.
        if (c.profile && *c.profile != 66 && *c.profile != 77 && *c.profile != 100)
            out.push_back({"profile", fmt::format("H.264 profile {} is above High.", *c.profile)});
        // H.264 levels are held in tenths, so 42 is shown as 4.2.
        if (c.level && *c.level > maxLevel) {
            out.push_back({"level", fmt::format("H.264 level {:.1f}; App Previews allow up to 4.0.",
                                                static_cast<double>(*c.level) / 10.0)});
        }
    } else if (code == "apch") {
    } else if (code == "hvc1" || code == "hev1") {
        // HEVC numbers Main as 1 and Main 10 as 2. Passing here still brings the codec_unlisted
        // warning from encodingWarnings.
        if (c.profile && *c.profile != 1 && *c.profile != 2)
            out.push_back({"profile", fmt::format("HEVC profile {}; use Main or Main 10.", *c.profile)});
    } else if (code == "apcn" || code == "apcs" || code == "apco" || code == "ap4h" || code == "ap4x") {
        out.push_back({"codec", "ProRes " + code + "; App Previews take ProRes 422 HQ only."});
    } else {
        out.push_back({"codec", "Video codec " + code + "; App Previews are H.264 or ProRes 422 HQ."});
    }
}

void audioGroup(const PreviewCandidate& c, Findings& out) {
    // Returning early leaves a single finding for a video without sound; otherwise the unset
    // channel count would be reported as well.
    if (!c.audioCodec) {
        out.push_back(
            {"audio_missing", "No audio track; App Previews need a stereo AAC track (silent is fine)."});
        return;
    }
    // PCM sound is accepted only beside ProRes 422 HQ video, and the advice in the message changes
    // to match.
    const bool prores = c.videoCodec == "apch";
    const bool accepted = *c.audioCodec == "aac" || (prores && *c.audioCodec == "lpcm");
    if (!accepted) {
        out.push_back({"audio_codec", "Audio codec " + *c.audioCodec +
                                          (prores ? "; use 256 kbps AAC or PCM." : "; use 256 kbps AAC.")});
    }
    // An unknown channel count fails and is shown as 0, whereas an unknown sample rate below
    // passes.
    if (!c.audioChannels || *c.audioChannels != 2) {
        out.push_back({"audio_channels", fmt::format("{} audio channels; App Previews need stereo.",
                                                     c.audioChannels.value_or(0))});
    }
    if (c.audioSampleRate && *c.audioSampleRate != 44100 && *c.audioSampleRate != 48000) {
        out.push_back({"audio_rate", fmt::format("Audio at {} Hz; use 44.1 or 48 kHz.",
                                                 static_cast<std::int64_t>(*c.audioSampleRate))});
    }
}

void presentationGroup(const PreviewCandidate& c, Findings& out) {
    if (c.decorated) {
        out.push_back(
            {"frame_or_background",
             "App Previews must be frameless, full-bleed screen captures (Guideline 2.3.4): no device "
             "frame, no background."});
    }
    // Every caption with a claim gets its own finding, which lists all its claims, so several
    // captions can fail at once.
    for (const std::string& caption : c.captions) {
        const auto claims = CaptionLint::claims(caption);
        if (claims.empty())
            continue;
        std::string list;
        for (std::size_t i = 0; i < claims.size(); ++i)
            list += (i ? ", " : "") + claims[i];
        out.push_back(
            {"caption_text", "Caption \"" + caption + "\" mentions " + list +
                                 "; App Review rejects prices and \"free\" claims in previews. Edit or "
                                 "hide it."});
    }
}

void encodingWarnings(const PreviewCandidate& c, Findings& out) {
    // The fraction is of the whole picture: 0.1 is reported as 10 %, and exactly 0.05 passes.
    if (c.cropFraction > 0.05) {
        out.push_back(
            {"crop", fmt::format("Full-bleed fill crops {:.0f} % of the recording; record at the preset's "
                                 "aspect ratio (Mac: a 16:9 window, e.g. 1280\u00d7720).",
                                 c.cropFraction * 100)});
    }
    if (c.videoCodec == "hvc1" || c.videoCodec == "hev1") {
        out.push_back(
            {"codec_unlisted",
             "HEVC is not on Apple's App Preview specification page (H.264 and ProRes 422 HQ are); App "
             "Store Connect accepted an HEVC test preview on 2026-11-11, but prefer H.264 unless the file "
             "size matters."});
    }
    // Warns only above 12.5 Mbps, a little over the guidance in the message: 12.4 passes quietly,
    // 13 does not. Other codecs are not tested for bitrate.
    if (c.videoCodec == "avc1" && c.bitrate && *c.bitrate > 12500000) {
        out.push_back({"bitrate", fmt::format("{:.1f} Mbps is above Apple's 10-12 Mbps guidance.",
                                              *c.bitrate / 1000000.0)});
    }
}

void loudnessGroup(const PreviewCandidate& c, Findings& out) {
    // Levels from -30 to -11 LUFS raise nothing, so the warning starts well above the -14 to -16
    // that the message names. Unmeasured sound is skipped.
    if (c.audioLufs && *c.audioLufs > -11) {
        out.push_back(
            {"audio_loud", fmt::format("The soundtrack is {:.1f} LUFS, louder than social platforms play "
                                       "it back (-14 to -16).",
                                       *c.audioLufs)});
    } else if (c.audioLufs && *c.audioLufs < -30) {
        out.push_back(
            {"audio_quiet", fmt::format("The soundtrack is {:.1f} LUFS, barely audible.", *c.audioLufs)});
    }
    // Tested apart from loudness, so one soundtrack can be both too loud and too close to
    // clipping.
    if (c.audioPeakDb && *c.audioPeakDb > -0.5)
        out.push_back({"audio_peak",
                       fmt::format("Audio peaks at {:.1f} dBFS and may clip on playback.", *c.audioPeakDb)});
}

void gifGroup(const PreviewCandidate& c, Findings& out) {
    if (c.videoCodec == "gif" && c.fileBytes && *c.fileBytes > gifWarnBytes) {
        out.push_back(
            {"gif_large", fmt::format("The GIF is {:.1f} MB; GitHub takes images up to 10 MB in issues and "
                                      "pull requests, and big GIFs load slowly in a README.",
                                      static_cast<double>(*c.fileBytes) / bytesPerMB)});
    }
}

}  // namespace

ValidationReport validate(const PreviewCandidate& candidate, const ExportPreset& preset) {
    ValidationReport report;
    report.preset = preset.id;
    if (preset.family == ExportPreset::Family::appPreview) {
        sizeGroup(candidate, preset, report.failures);
        codecGroup(candidate, report.failures);
        audioGroup(candidate, report.failures);
        presentationGroup(candidate, report.failures);
        encodingWarnings(candidate, report.warnings);
        loudnessGroup(candidate, report.warnings);
    } else {
        loudnessGroup(candidate, report.warnings);
        gifGroup(candidate, report.warnings);
    }
    return report;
}

// Fills in what the encoder is expected to produce. File size, loudness and peak cannot be known
// yet and are not set, so their checks do not fire on a plan.
PreviewCandidate predict(const PlannedRender& plan, const ExportPreset& preset) {
    PreviewCandidate c;
    c.width = plan.width;
    c.height = plan.height;
    c.fps = static_cast<double>(plan.fps);
    // Dividing as double keeps the fraction: 465 frames at 30 fps are 15.5 s. A rate of zero gives
    // 0 s instead of a division by zero.
    c.durationSeconds = plan.fps > 0 ? static_cast<double>(plan.frameCount) / plan.fps : 0;
    c.videoCodec = std::string(VideoCodecs::fourCC(preset.codec));
    // Only H.264 gets a level, and ProRes gets neither profile nor level, so codecGroup has
    // nothing to compare for it. HEVC is given profile 1, which passes there.
    if (preset.codec == VideoCodec::h264) {
        c.profile = highProfile;
        c.level = preset.level;
    } else if (preset.codec == VideoCodec::hevc) {
        c.profile = 1;
    }
    c.bitrate = static_cast<double>(preset.bitrate);
    c.decorated = plan.decorated;
    // Without audio the codec stays unset. The channels and rate below are filled in regardless,
    // but audioGroup returns before it reads them.
    if (preset.audio)
        c.audioCodec = "aac";
    c.audioChannels = 2;
    c.audioSampleRate = 48000;
    c.captions = plan.captions;
    // A decorated render does not fill the frame with the recording, so no crop is worked out for
    // it.
    if (!plan.decorated) {
        const double area = static_cast<double>(plan.width) * static_cast<double>(plan.height);
        // Content of 1280x800 on a 1280x720 output gives 1 - 921600/1024000 = 0.1, so a tenth is
        // lost. The floor of 1 avoids dividing by zero; such content makes the result negative,
        // which becomes 0 below.
        const double content = std::max(1.0, plan.contentWidth * plan.contentHeight);
        const double crop = 1 - area / content;
        c.cropFraction = std::isnan(crop) || crop < 0 ? 0 : crop;
    }
    return c;
}

ValidationReport validate(const PlannedRender& plan, const ExportPreset& preset,
                          std::optional<double> lengthTarget) {
    const PreviewCandidate candidate = predict(plan, preset);
    ValidationReport report = validate(candidate, preset);
    // The length that was asked for is a wish, not a rule of the preset, so missing it adds a
    // warning and leaves the failures alone.
    if (auto finding = LengthTarget::finding(lengthTarget, candidate.durationSeconds, preset))
        report.warnings.push_back(std::move(*finding));
    return report;
}

}  // namespace clipmoor::AppPreviewValidator
