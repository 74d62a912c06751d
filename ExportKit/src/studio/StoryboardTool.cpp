/*
 * Draws chosen moments of a planned cut onto one sheet, keeps it as a PNG in the take's folder and
 * returns a JPEG copy with findings and advice. storyboard builds a single render plan and takes
 * the frame times, pictures, tiles and findings from it, so that they all describe the same cut.
 * The sheet is written and checked before the reply that names it is put together. storyboardNext
 * then words the findings as the agent's next step.
 */
#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "DemoCore/documents/PrivateFolder.h"
#include "DemoCore/errors/ToolError.h"
#include "DemoCore/text/Base64.h"
#include "ExportKit/stills/ImageInfo.h"
#include "ExportKit/stills/ImageWriter.h"
#include "ExportKit/stills/Storyboard.h"
#include "ExportKit/studio/AudioChecks.h"
#include "ExportKit/studio/MediaStudio.h"
#include "ExportKit/studio/ReportedSeconds.h"
#include "RenderCore/RenderComposition.h"

namespace clipmoor {

namespace {

constexpr const char* closingAdvice =
    "Look at every frame before export: captions readable and not covering the action, zooms on the right "
    "element, private data hidden (redact), title/end cards right. Fix with render (captions, zooms, trim, "
    "speed, redact) and call storyboard again (at_s for a closer look at a moment), then export.";

// The sheet goes to the agent small; the kept file is lossless.
constexpr double agentJPEGQuality = 0.8;

// A count far outside int must still be refused as out of range, not wrap into it.
std::optional<int> frameCount(const std::optional<std::int64_t>& frames) {
    if (!frames)
        return std::nullopt;
    // The clamp runs in 64 bits, before the cast: 4294967300 would narrow to a plausible 4, but
    // here becomes the largest int.
    return static_cast<int>(
        std::clamp<std::int64_t>(*frames, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

// Written beside its real name in the take's (private) folder, read back and checked before it replaces an
// earlier sheet.
std::filesystem::path keepSheet(const Bitmap& sheet, const std::filesystem::path& location) {
    std::unique_ptr<PendingFile> pending =
        ImageWriter::encode(sheet.view(), ImageFormat::png, std::nullopt, location, privateFileMode);
    const ImageInfo info = ImageInfo::read(pending->temporaryPath());
    // Throwing here skips commit(), so a sheet with the wrong size or type, or with an alpha
    // channel, does not take the real name.
    if (info.width != sheet.width() || info.height != sheet.height() || info.type != "public.png" ||
        info.hasAlpha)
        throw ToolError(std::string(codes::internal), "The storyboard sheet did not read back as written.");
    pending->commit();
    return pending->target();
}

}  // namespace

// Joins up to three parts: the number of findings, the at_s times worth a closer look and the
// closing advice. Without findings the advice stands alone. A finding without outMs is counted but
// adds no time, so the list can be shorter than the count, or left out.
std::string MediaStudio::storyboardNext(const std::vector<CutFinding>& findings) {
    if (findings.empty())
        return closingAdvice;
    std::vector<std::string> times;
    for (const CutFinding& finding : findings) {
        if (!finding.outMs)
            continue;
        // Caps the times at maximumFrames; findings past the cap still count in the sentence
        // below.
        if (times.size() == static_cast<std::size_t>(Storyboard::maximumFrames))
            break;
        // Rounds up to a tenth of a second, so the suggested moment does not fall before outMs:
        // 1230.5 ms gives 12.305, then 13, then "1.3". Rounding to nearest would give 1.2, which
        // is too early.
        times.push_back(fmt::format("{:.1f}", std::ceil(*finding.outMs / 100) / 10));
    }
    std::string text = fmt::format(
        "{} finding{} in the whole cut (findings): apply each fix with render unless "
        "the user wants it that way.",
        findings.size(), findings.size() == 1 ? "" : "s");
    if (!times.empty())
        text += fmt::format(" Look closer with storyboard at_s [{}].", fmt::join(times, ", "));
    return text + " " + closingAdvice;
}

JSONValue MediaStudio::storyboard(const StoryboardArgs& args) {
    const LoadedTake take = loadTake(args.takeId);
    const TakeLog& log = take.log;

    const RenderDocument document = scannedDocument(take);

    // The preset asked for wins, then the document's first, then the first default for this take.
    // The last case calls front(), so defaultPresets must not return an empty list.
    std::string presetId;
    if (args.preset)
        presetId = *args.preset;
    else if (!document.presets.empty())
        presetId = document.presets.front();
    else
        presetId = defaultPresets(log).front();
    const ExportPreset preset = ExportPreset::named(presetId);

    // Stands outside the try below: an error from this check ends the call, while one from
    // resolveAudio only drops the sound.
    checkSoundAndTexts(document, log);
    ResolvedAudio audio;
    try {
        audio = resolveAudio(document, music_, audioSources_, home_);
    } catch (...) {
        // A sound that can no longer be read does not change the pictures: plan without audio.
        audio = ResolvedAudio{};
    }
    // this-> is required, since the local variable named plan already hides the method in its own
    // initializer.
    const RenderPlan plan = this->plan(take, document, preset, audio);
    const double durationMs = plan.durationMs();
    const std::vector<double> times =
        Storyboard::times(plan.output.fps, frameCount(args.frames), args.atS, durationMs);

    const RenderComposition composition = RenderComposition::make(plan, take.recording(), false);
    // The floor of 1 keeps a zero height from dividing by zero: 1280x720 gives about 1.78, and
    // 1280x0 gives 1280 instead of infinity.
    const double aspect =
        static_cast<double>(plan.output.width) / std::max(1.0, static_cast<double>(plan.output.height));
    const Storyboard::Grid grid(static_cast<int>(times.size()), Storyboard::width, aspect);
    // images takes one size for both directions, so the longer tile side is passed: a 180x320 tile
    // asks for 320. The cast drops any fraction.
    const std::vector<Bitmap> frames =
        composition.images(times, static_cast<int>(std::max(grid.tile.width, grid.tile.height)));

    std::vector<Storyboard::Tile> tiles;
    tiles.reserve(times.size());
    for (double at : times)
        tiles.emplace_back(plan, log, at);
    // Taken from the plan and the log, not from the sampled times, so a finding may lie at a
    // moment that has no tile.
    const std::vector<CutFinding> findings = plan.cutFindings(log);

    const std::string header =
        fmt::format("{} · {} {}x{} · {:.1f} s · {} frames", log.title, preset.id, plan.output.width,
                    plan.output.height, secondsInTenths(durationMs), times.size());
    const Bitmap sheet = Storyboard::draw(frames, tiles, header, aspect);

    // The name varies only with the preset: another call for the same preset replaces its sheet,
    // whatever frames or at_s it had, while other presets keep theirs.
    const std::filesystem::path file =
        keepSheet(sheet, take.directory / ("storyboard-" + preset.id + ".png"));
    const std::string jpeg = ImageWriter::encodedBytes(sheet.view(), ImageFormat::jpeg, agentJPEGQuality);

    JSONValue::Array tileJSON;
    for (const Storyboard::Tile& tile : tiles)
        tileJSON.push_back(tile.json());
    JSONValue::Array findingJSON;
    for (const CutFinding& finding : findings)
        findingJSON.push_back(finding.json());
    return JSONValue::object({
        {"ok", true},
        {"take_id", log.takeId},
        {"preset", preset.id},
        {"duration_s", secondsInTenths(durationMs)},
        {"file", file.string()},
        {"frames", JSONValue(std::move(tileJSON))},
        {"image", JSONValue::object({{"data", base64::encode(jpeg)}, {"mime_type", "image/jpeg"}})},
        {"findings", JSONValue(std::move(findingJSON))},
        {"next", storyboardNext(findings)},
    });
}

}  // namespace clipmoor
