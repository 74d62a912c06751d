// The `render` tool: the agent's edits applied to the take's render.json, every preset planned and
// predicted, the document saved only after all of that succeeded, and a summary with advice back.

#include <fmt/format.h>

#include <cmath>
#include <set>

#include "DemoCore/errors/BadRequest.h"
#include "DemoCore/errors/ToolError.h"
#include "ExportKit/studio/AudioChecks.h"
#include "ExportKit/studio/MediaStudio.h"
#include "ExportKit/studio/RenderSummaries.h"
#include "ExportKit/studio/ReportedSeconds.h"
#include "ExportKit/validation/AppPreviewValidator.h"
#include "ExportKit/validation/LengthTarget.h"

namespace clipmoor {

namespace {

// Refuses a region that has no area or doesn't touch the recorded screen at all; one that hangs
// partly over an edge passes. On a 1440x900 screen, x = -20 with width 50 reaches 30 and is
// accepted, while width 20 ends at 0 and is refused. A take without a usable display size gives
// nothing to compare with, so its regions go through unchecked.
void checkRedactRects(const std::vector<RedactRegion>& regions, const TakeLog& log) {
    if (!log.display || !log.display->size)
        return;
    const Size screen = *log.display->size;
    // Written as a negated comparison so that a NaN side also counts as unusable, not just zero or
    // a negative one.
    if (!(screen.width > 0) || !(screen.height > 0))
        return;
    for (std::size_t i = 0; i < regions.size(); ++i) {
        const Rect& r = regions[i].rect;
        const bool inside = r.width > 0 && r.height > 0 && r.x + r.width > 0 && r.y + r.height > 0 &&
                            r.x < screen.width && r.y < screen.height;
        if (!inside)
            throw badRequest(
                fmt::format("redact[{}].rect lies outside the recorded {:.0f}x{:.0f} points; use the "
                            "@x,y,w,h numbers observe lists for the element.",
                            i, screen.width, screen.height));
    }
}

// Throws on the first slow-motion entry that matches no step of the take. An unset list and an
// empty one both pass.
void checkSlowMo(const RenderDocument& document, const TakeLog& log) {
    if (!document.slowMoSteps)
        return;
    // Matching goes by the index stored in the step, not by its position in the log, so gaps in
    // the numbering are handled.
    std::set<std::int64_t> steps;
    for (const TakeStep& step : log.steps)
        steps.insert(step.index);
    for (std::int64_t index : *document.slowMoSteps) {
        if (!steps.contains(index)) {
            throw badRequest("slow_mo: the take has no step " + RenderSummaries::stepNumber(index) +
                             " (steps are numbered from 1).");
        }
    }
}

// What the result tells of the first preset's plan. Taken as soon as that plan is built, so that no
// plan outlives its own preset's check: a 300-step plan holds per-frame tracks of several MB.
struct ReferenceFacts {
    // Stays in milliseconds here; the summary converts it with secondsInTenths, as the loop over
    // the presets does for its checks.
    double durationMs = 0;
    std::int64_t cuts = 0;
    JSONValue speed;
    JSONValue zooms;
    JSONValue captions;
    JSONValue audio;
    JSONValue cards;

    // Every summary is worked out here, while the plan is alive, so nothing has to reach back to
    // the plan later.
    ReferenceFacts(const RenderPlan& plan, const RenderDocument& document)
        : durationMs(plan.durationMs()),
          cuts(plan.timeline.cutCount()),
          speed(RenderSummaries::speed(plan)),
          zooms(RenderSummaries::zooms(plan)),
          captions(RenderSummaries::captions(plan)),
          audio(RenderSummaries::audio(plan, document)),
          cards(RenderSummaries::cards(plan)) {}
};

// Filled by the preset loop in render: checks and cuts get one entry per preset in the same order,
// and reference is set on the first pass alone.
struct PlannedChecks {
    JSONValue::Array checks;
    std::vector<std::pair<std::string, double>> cuts;
    std::optional<ReferenceFacts> reference;
};

// Builds the advice from up to two warnings and a closing sentence that is there in each case. The
// warnings end in a space because the next part is appended directly.
std::string nextAdvice(bool lengthMissed, bool lengthsDiffer) {
    std::string next;
    if (lengthMissed)
        next +=
            "The cut misses length_s (see `length` and the length_target warnings): remove steps or ranges "
            "(remove), change trim/speed and render again, or tell the user the real duration_s. ";
    if (lengthsDiffer)
        next += "Presets get different lengths (see duration_s per check). ";
    next += "export with the presets you need (same take_id); the checks above say what would be blocked.";
    return next;
}

}  // namespace

// Works on an in-memory copy of the document: load, merge the arguments, check, plan each preset,
// then save. Anything that throws before the save leaves the stored document as it was, so new
// checks belong above that call.
JSONValue MediaStudio::render(const RenderArgs& args) {
    const LoadedTake take = loadTake(args.takeId);
    const TakeLog& log = take.log;
    args.checkCaptions();
    args.checkStepNumbers();
    // Zero is let past the range check because it is the request to clear the target, not a
    // length.
    if (args.lengthS && *args.lengthS != 0 && !LengthTarget::range.contains(*args.lengthS))
        throw badRequest("length_s must be between 1 and 600 seconds (0 clears the target).");

    RenderDocument document = documents_.load(take);
    // Three cases: no argument keeps the stored regions, an empty list clears them, and a filled
    // list replaces them as a whole. The rectangles are checked before the document is touched.
    if (auto regions = args.redactRegions()) {
        checkRedactRects(*regions, log);
        if (regions->empty())
            document.redact.reset();
        else
            document.redact = std::move(*regions);
    }
    // Checked before the scan so that a refused range never costs one.
    const std::optional<std::vector<RemoveRange>> removed = args.removeRanges();
    if (args.redactAuto) {
        const std::vector<SensitiveKind> kinds = RedactAutoArg::parseKinds(args.redactAuto->kinds);
        applyRedactAuto(kinds, RedactAutoArg::parseStyle(args.redactAuto->style), document);
    }
    // Called even when this request brings no redactAuto, since the loaded document may already
    // hold such a setting. It has to follow applyRedactAuto to see the kinds and style just given.
    runRedactAutoScan(take, document, scan_);
    args.apply(document);
    // As with the regions, an absent argument keeps the stored ranges, an empty list drops them
    // and any other list replaces them.
    if (removed) {
        if (removed->empty())
            document.remove.reset();
        else
            document.remove = *removed;
    }
    // The defaults are written into the document itself, so the save below stores them too.
    if (document.presets.empty())
        document.presets = defaultPresets(log);
    // Tested on the merged document, so a stored value is held to the same rule as a new one. An
    // unset cut is accepted.
    if (document.cut && *document.cut != "shared" && *document.cut != "per_preset")
        throw badRequest("cut must be shared or per_preset.");
    checkSlowMo(document, log);
    std::vector<ExportPreset> presets;
    presets.reserve(document.presets.size());
    for (const std::string& id : document.presets)
        presets.push_back(ExportPreset::named(id));
    checkSoundAndTexts(document, log);
    // Resolved once and handed to each plan, so all presets are planned with the same audio.
    const ResolvedAudio audio = resolveAudio(document, music_, audioSources_, home_);

    PlannedChecks planned;
    for (const ExportPreset& preset : presets) {
        // The plan lives for one pass of the loop. The facts wanted from the first one are copied
        // into planned.reference before it is destroyed.
        const RenderPlan plan = this->plan(take, document, preset, audio);
        const double seconds = secondsInTenths(plan.durationMs());
        planned.cuts.emplace_back(preset.id, seconds);
        JSONValue check = AppPreviewValidator::validate(plannedRender(plan), preset, document.lengthS)
                              .json()
                              .setting("duration_s", seconds);
        // setting returns the changed value, so the result has to be assigned back or the note
        // would be lost.
        if (auto note = RenderSummaries::hiddenCaptionsNote(plan))
            check = check.setting("captions_hidden", JSONValue(*note));
        planned.checks.push_back(std::move(check));
        if (!planned.reference)
            planned.reference.emplace(plan, document);
    }

    // Works out what the result reports as cut, which may differ from the document. With cut
    // unset, two presets whose length windows are 15 to 30 and 1 to 60 seconds still give
    // per_preset.
    bool shared = document.cut != std::optional<std::string>("per_preset");
    std::optional<SecondsRange> firstWindow;
    for (const ExportPreset& preset : presets) {
        const SecondsRange window = lengthWindow(preset, presets, document.cut, document.lengthS);
        if (firstWindow && !(window == *firstWindow))
            shared = false;
        // value_or keeps the window of the first preset once it is set, so later ones are all
        // compared with that one.
        firstWindow = firstWindow.value_or(window);
    }
    const JSONValue length = LengthTarget::json(document.lengthS, planned.cuts);
    const JSONValue* met = length.get("met");
    // A missed target needs met to be present and false; when the field is absent, no warning is
    // given.
    const bool lengthMissed = met && met->boolValue() == std::optional<bool>(false);
    // Collects the distinct durations as reported in the checks, so more than one entry means the
    // agent would see different numbers there.
    std::set<double> lengths;
    for (const auto& cut : planned.cuts)
        lengths.insert(cut.second);

    documents_.save(take, document);

    // Relies on the preset loop having run at least once, which holds as long as the preset list
    // isn't empty.
    const ReferenceFacts& reference = *planned.reference;
    // The top-level duration, cuts and summaries describe the first preset; the others show up
    // through their own duration_s in checks.
    return JSONValue::object({
        {"ok", true},
        {"take_id", log.takeId},
        {"render", take.renderFile().string()},
        {"duration_s", secondsInTenths(reference.durationMs)},
        {"raw_duration_s", secondsInTenths(log.durationMs)},
        {"cuts", reference.cuts},
        {"pacing", document.pacing.value_or("off")},
        {"speed", reference.speed},
        {"style", json::encode(document.style)},
        {"zooms", reference.zooms},
        {"captions", reference.captions},
        {"audio", reference.audio},
        {"cards", reference.cards},
        {"redact", RenderSummaries::redact(document.redact)},
        {"redact_auto", redactAutoReport(document.redactAuto)},
        {"length", length},
        {"remove", RenderSummaries::remove(document, log)},
        {"cut", shared ? "shared" : "per_preset"},
        {"checks", JSONValue(std::move(planned.checks))},
        {"next", nextAdvice(lengthMissed, lengths.size() > 1)},
    });
}

}  // namespace clipmoor
