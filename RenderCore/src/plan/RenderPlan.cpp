// The plan's initializer: the steps of the plan in their fixed order, each refusal ending the build.

#include "RenderCore/RenderPlan.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "DemoCore/errors/ToolError.h"
#include "PlanLimits.h"
#include "RenderCore/KeyboardCaptions.h"
#include "RenderCore/PlanCaptions.h"

namespace clipmoor {

namespace {

constexpr double iosCaptionScale = 0.045;
constexpr double macCaptionScale = 0.034;
constexpr double captionMaxWidth = 0.9;
constexpr double pointerPoints = 22;
constexpr double belowGap = 0.012;

// An unknown name is refused rather than replaced by a default, and the message lists the names
// from allCases, so it follows the presets that exist.
ZoomPreset zoomPreset(const std::string& raw) {
    if (const auto preset = ZoomPreset::fromRawValue(raw))
        return *preset;
    std::string names;
    for (const ZoomPreset p : ZoomPreset::allCases)
        names += (names.empty() ? "" : ", ") + std::string(p.rawValue());
    throw ToolError(std::string(codes::badRequest),
                    "Unknown zoom preset \"" + raw + "\"; use " + names + ".");
}

}  // namespace

RenderPlan RenderPlan::make(const TakeLog& log, const RenderDocument& document, const RenderOutput& output,
                            const std::optional<LengthRange>& length, Size videoSize,
                            const ResultRects& resultRects, ResolvedAudio music, const TextSetter& text) {
    // The sizes are checked before the layouts divide by them, and the times before the timeline
    // is built from them.
    output.validate();
    validateVideoSize(videoSize);
    planlimits::checkTimes(log, document);

    RenderPlan plan;
    plan.output = output;
    plan.kind = log.target.kind;
    plan.style = document.style;
    plan.sourceSize = videoSize;

    // 1. Point scale.
    plan.pointScale = Redactor::pointScale(log, videoSize.width);
    // Taken once the source size and point scale are in the plan. The same normalizer serves the
    // position check, redactions, touches, pointer, zooms and captions, so their positions share
    // one space.
    const Normalizer normalize = plan.normalizer();
    planlimits::checkPositions(log, document, normalize);

    // 2. Edit timeline.
    plan.timeline = EditTimeline::forTake(log, document, length);
    // Stops an overlong cut before the audio, zooms and camera are planned over its length.
    planlimits::checkCut(plan.timeline);

    // 3. Zoom preset.
    const ZoomPreset preset = zoomPreset(document.style.zoom);

    // 4. Redactions.
    plan.redactions = Redactor::regions(document, normalize);

    // 5. Audio.
    plan.audio = planAudio(log, document, plan.timeline, music);

    // 6. Cards.
    plan.cards = planCards(document, log, plan.timeline);

    // 7. Caption cues, before the keyboard pass.
    const std::vector<CaptionCue> firstCues = planCues(log, document, plan.timeline);
    // Settled from the first cues because the layout and the camera frame need it, while the
    // keyboard pass that sets the final cues needs both of those. What that pass does to the cues
    // no longer changes the room kept for captions.
    const bool hasCues = !firstCues.empty();
    if (document.texts)
        for (const TextCaption& caption : *document.texts)
            if (plan.timeline.keptOutMs(caption.startMs))
                plan.freeCaptionRawStarts.push_back(caption.startMs);

    // 8. Touches.
    if (document.style.touches)
        plan.touches = planTouches(log, plan.timeline, normalize, plan.kind);

    // 9. Pointer, Mac takes only.
    if (plan.kind == TargetKind::macos && document.style.cursor) {
        // Keys are planned even when there is a recording: pointerAt then takes only the presses
        // from them and the position from the path. Without a recording the path stays empty,
        // which is what makes pointerAt act the motion.
        plan.cursor = planCursorKeys(log, plan.timeline, normalize);
        if (log.pointer) {
            // Positions are normalised but the times stay raw, as pointerPosition expects.
            plan.pointerPath.reserve(log.pointer->size());
            for (const PointerSample& sample : *log.pointer)
                plan.pointerPath.push_back({sample.tMs, normalize.point(sample.point)});
        }
    }

    // 10. Background, frame and layout.
    if (output.decorated) {
        plan.background = Background::withId(document.style.background);
        plan.frame = frameStyle(document.style.frame, plan.kind);
        plan.layout = RenderLayout::decorated(output, videoSize, *plan.frame, hasCues, plan.pointScale);
    } else {
        // The background and the frame are not set on this path.
        plan.layout = RenderLayout::filling(output, videoSize);
    }

    // 11. Transitions.
    plan.transitions = transitionTimes(log, plan.timeline);

    // 12. Camera frame.
    plan.cameraFrame = renderCameraFrame(output, plan.layout, plan.kind, hasCues);

    // 13. Zooms.
    PlanZooms zooms = planZooms(document.zooms, log, plan.timeline, resultRects, preset, plan.cameraFrame,
                                plan.transitions, normalize);
    // Moved into the plan before the camera is built, since the track reads plan.zooms.
    plan.zooms = std::move(zooms.zooms);
    plan.rawZooms = std::move(zooms.rawZooms);

    // 14. Camera.
    plan.camera = CameraTrack(plan.zooms, preset, plan.cameraFrame, plan.timeline.durationMs());

    // 15. Keyboard pass.
    const CaptionLayout captionLayout{
        output.safeArea, plan.kind == TargetKind::ios ? iosCaptionScale : macCaptionScale, captionMaxWidth};
    // Runs this late because it needs the finished layout and camera. It starts from the first
    // cues, and plan.cues is filled only from its result.
    KeyboardPlacement placed =
        KeyboardCaptions{log, plan.layout, output, normalize, plan.camera, captionLayout, text}.place(
            firstCues);
    plan.cues = std::move(placed.cues);
    plan.captionBands = std::move(placed.bands);
    plan.hiddenCaptions = std::move(placed.hidden);

    // 16. Artwork.
    std::optional<double> cursorSize;
    // Points become source pixels and then output pixels: with 2 pixels per point and a content
    // scale of 0.5, the size is 22 * 2 * 0.5 = 22. It depends on the target alone, not on the
    // cursor style.
    if (plan.kind == TargetKind::macos)
        cursorSize = pointerPoints * plan.pointScale * plan.layout.contentScale;
    std::optional<Artwork::Below> below;
    if (output.decorated) {
        const double H = static_cast<double>(output.height);
        // The strip runs from just under the picture and its bezel to the edge of the bottom safe
        // area. With a height of 1000, a picture ending at 850, no bezel and a bottom inset of
        // 0.05, it spans 862 to 950.
        const Artwork::Below strip{
            plan.layout.content.y + plan.layout.content.height + plan.layout.bezel + belowGap * H,
            (1 - output.safeArea.bottom) * H};
        // When the picture reaches the safe area's edge no strip remains, and below stays empty.
        if (strip.upper > strip.lower)
            below = strip;
    }
    std::vector<TextCard> cards;
    for (const CardShow& show : plan.cards)
        cards.push_back(show.card);
    plan.artwork =
        Artwork::make(text, output, plan.cues, cursorSize, plan.captionBands, captionLayout, below, cards);
    return plan;
}

// A last partial frame is dropped: 1050 ms at 30 fps is 31.5, so 31 frames.
std::int64_t RenderPlan::frameCount() const {
    return static_cast<std::int64_t>(std::floor(static_cast<double>(output.fps) * (durationMs() / 1000)));
}

// Returns indices into cues. The end is exclusive, so a cue ending at 2000 ms and one starting
// there are not both active.
std::vector<std::size_t> RenderPlan::activeCues(double outMs) const {
    std::vector<std::size_t> active;
    for (std::size_t i = 0; i < cues.size(); ++i)
        if (cues[i].startMs <= outMs && outMs < cues[i].endMs)
            active.push_back(i);
    return active;
}

std::optional<PointerAt> RenderPlan::cursorAt(double outMs) const {
    return pointerAt(outMs, pointerPath, cursor, timeline);
}

std::vector<std::size_t> RenderPlan::activeRedactions(double outMs) const {
    std::vector<std::size_t> active;
    if (redactions.empty())
        return active;
    // The span is widened by a frame on each side, so a box is already up one frame before its
    // region begins and stays one frame after. At 25 fps, the frame at 1000 ms covers 960 to 1040.
    // Rates below 2 use a full second, which also keeps 0 out of the division.
    const double frameMs = output.fps < 2 ? 1000 : 1000.0 / output.fps;
    const double r1 = timeline.rawMs(std::max(0.0, outMs - frameMs));
    const double r2 = timeline.rawMs(outMs + frameMs);
    // isActive needs its span in ascending order, hence the min and max. Where a removed stretch
    // lies between the two output times, the raw span includes it, so a region within that stretch
    // counts as active too.
    for (std::size_t i = 0; i < redactions.size(); ++i)
        if (redactions[i].isActive(std::min(r1, r2), std::max(r1, r2)))
            active.push_back(i);
    return active;
}

// Collects raw times first, maps them to the cut in one go, and returns sorted output times
// without duplicates.
std::vector<double> RenderPlan::transitionTimes(const TakeLog& log, const EditTimeline& timeline) {
    std::unordered_map<std::int64_t, const TakeStep*> steps;
    for (const TakeStep& s : log.steps)
        steps.try_emplace(s.index, &s);
    std::vector<double> candidates;
    for (const TakeEvent& e : log.events) {
        if (e.kind == TakeEvent::Kind::scroll || e.kind == TakeEvent::Kind::screenChange) {
            candidates.push_back(e.tMs);
        } else if (e.kind == TakeEvent::Kind::swipe) {
            // A swipe whose step turns zoom on is a focus event in planFocusEvents, so it is not a
            // transition as well. A swipe with no step, or with an unknown one, remains a
            // transition.
            const auto step = e.step ? steps.find(*e.step) : steps.end();
            const bool zoomed = step != steps.end() && step->second->zoom == ZoomChoice::on;
            if (!zoomed)
                candidates.push_back(e.tMs);
        }
    }
    // The note has to match this text exactly; a change in its wording would silently lose these
    // transitions.
    for (const TakeStep& s : log.steps)
        if (s.note && *s.note == "imported: transition")
            candidates.push_back(s.tMs);

    std::vector<double> times;
    for (double raw : candidates)
        if (const auto out = timeline.keptOutMs(raw))
            times.push_back(*out);
    // The cuts are already in output time, so they join after the mapping.
    const std::vector<double> cuts = timeline.removalCutsOutMs();
    times.insert(times.end(), cuts.begin(), cuts.end());
    std::sort(times.begin(), times.end());
    // unique removes only neighbours, so it depends on the sort above. Times that differ by the
    // smallest fraction both stay.
    times.erase(std::unique(times.begin(), times.end()), times.end());
    return times;
}

}  // namespace clipmoor
