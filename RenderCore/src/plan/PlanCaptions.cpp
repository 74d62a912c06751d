/*
 * Collects the captions of a video in output time from two origins: steps of the take and free
 * texts of the document. Both start from the document's caption style, merge their own style over
 * it and drop out when their start was cut away. The cue planner hands both lists to the caption
 * builder, or returns nothing when captions are switched off.
 */
#include "RenderCore/PlanCaptions.h"

#include <algorithm>
#include <unordered_map>

namespace clipmoor {

namespace {
constexpr double shortestFreeCaptionMs = 600;

CaptionStyle baseStyle(const RenderDocument& document) {
    return document.captionStyle.value_or(CaptionStyle{});
}
}  // namespace

std::vector<CaptionCue> planCues(const TakeLog& log, const RenderDocument& document,
                                 const EditTimeline& timeline) {
    if (!document.style.captions)
        return {};
    const std::vector<CaptionSource> sources = planCaptionSources(log, document, timeline);
    const std::vector<CaptionSpan> spans = planFreeCaptionSpans(document, timeline);
    return CaptionBuilder::build(sources, document.captions, spans, timeline.durationMs());
}

std::vector<CaptionSource> planCaptionSources(const TakeLog& log, const RenderDocument& document,
                                              const EditTimeline& timeline) {
    // The later edit of a step wins.
    std::unordered_map<std::int64_t, const CaptionEdit*> edits;
    // The pointers refer to document.captions, which outlives this map.
    for (const CaptionEdit& edit : document.captions)
        edits[edit.step] = &edit;
    const CaptionStyle base = baseStyle(document);
    const CaptionLook baseLook = CaptionLook::fromStyle(base);

    std::vector<CaptionSource> sources;
    for (const TakeStep& step : log.steps) {
        const auto found = edits.find(step.index);
        const CaptionEdit* edit = found == edits.end() ? nullptr : found->second;
        std::string text;
        // A caption in the log comes before the text of an edit; a step with neither gets no
        // source.
        if (step.caption)
            text = *step.caption;
        else if (edit != nullptr && edit->text)
            text = *edit->text;
        else
            continue;
        const auto out = timeline.keptOutMs(step.tMs);
        if (!out)
            continue;
        CaptionSource source;
        source.step = step.index;
        source.text = std::move(text);
        source.tMs = *out;
        // A recorded keyboard flag decides, even when it is false on a typing step; without one,
        // typing implies a keyboard. Other targets than iOS never ask for the top.
        source.top = log.target.kind == TargetKind::ios &&
                     step.keyboard.value_or(step.action == FlowStep::Action::typeText);
        if (step.endMs)
            source.endMs = timeline.outMs(*step.endMs);
        source.look =
            edit == nullptr || !edit->style ? baseLook : CaptionLook::fromStyle(base.merging(edit->style));
        sources.push_back(std::move(source));
    }
    return sources;
}

std::vector<CaptionSpan> planFreeCaptionSpans(const RenderDocument& document, const EditTimeline& timeline) {
    std::vector<CaptionSpan> spans;
    if (!document.texts)
        return spans;
    const CaptionStyle base = baseStyle(document);
    for (const TextCaption& caption : *document.texts) {
        const auto start = timeline.keptOutMs(caption.startMs);
        if (!start)
            continue;
        // A text that ends after the last kept segment, or whose end has no output time, lasts
        // until the video ends.
        double end = caption.endMs <= timeline.segments.back().rawEndMs
                         ? timeline.outMs(caption.endMs).value_or(timeline.durationMs())
                         : timeline.durationMs();
        // Cuts can shrink a text to nearly nothing, so it keeps at least 600 ms: a start of 2000
        // with an end of 2300 gives 2600.
        end = std::max(end, *start + shortestFreeCaptionMs);
        spans.push_back(
            {*start, end, caption.text, CaptionLook::fromStyle(base.merging(caption.style)), std::nullopt});
    }
    return spans;
}

}  // namespace clipmoor
