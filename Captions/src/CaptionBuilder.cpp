/*
 * Turns step sources, edits and free text spans into one time-ordered list of cues, in
 * milliseconds. build drops the sources that a span replaces, has stepCues edit and time the rest,
 * then shortens those cues wherever a free text holds the same slot. Free texts are clamped to the
 * video but never give way to a step or to each other. No state is kept between calls.
 */
#include <algorithm>
#include <cmath>
#include <map>
#include <set>

#include "Captions/CaptionCue.h"
#include "DemoCore/text/TrimmedText.h"

namespace clipmoor {

CaptionPosition CaptionCue::slot() const {
    if (look.position != CaptionPosition::automatic)
        return look.position;
    return top ? CaptionPosition::top : CaptionPosition::bottom;
}

std::vector<CaptionCue> CaptionBuilder::stepCues(const std::vector<CaptionSource>& sources,
                                                 const std::vector<CaptionEdit>& edits, double durationMs) {
    // Points into `edits`, so nothing is copied; a later edit of the same step overwrites an
    // earlier one.
    std::map<std::int64_t, const CaptionEdit*> editOf;
    for (const auto& edit : edits)
        editOf[edit.step] = &edit;

    // A source at a time that is no number has no place on the timeline (and would break the order).
    std::vector<const CaptionSource*> ordered;
    for (const auto& source : sources) {
        if (!std::isnan(source.tMs))
            ordered.push_back(&source);
    }
    std::stable_sort(ordered.begin(), ordered.end(),
                     [](const CaptionSource* a, const CaptionSource* b) { return a->tMs < b->tMs; });

    struct Kept {
        const CaptionSource* source;
        std::string text;
    };
    // Timing waits until this list is complete, so a hidden or blank caption does not cut short
    // the one before it.
    std::vector<Kept> kept;
    for (const CaptionSource* source : ordered) {
        const auto edit = editOf.find(source->step);
        const CaptionEdit* e = edit == editOf.end() ? nullptr : edit->second;
        if (e && e->hidden.value_or(false))
            continue;
        std::string text = unicode::trimmed(e && e->text ? *e->text : source->text);
        if (text.empty())
            continue;
        kept.push_back(Kept{source, std::move(text)});
    }

    std::vector<CaptionCue> out;
    for (std::size_t i = 0; i < kept.size(); ++i) {
        const CaptionSource& s = *kept[i].source;
        const double start = std::max(0.0, s.tMs - leadMs);
        // The next caption's start is the limit. Raising it to `start` matters when both starts
        // fall at or before 0. Of several sources with the same start only the last survives,
        // since the earlier ones get an empty interval.
        const double limit =
            i + 1 < kept.size() ? std::max(start, kept[i + 1].source->tMs - leadMs) : durationMs;
        double end = std::min({durationMs, start + maximumMs, limit});
        if (s.endMs && *s.endMs > s.tMs)
            end = std::min(end, *s.endMs + tailMs);
        // The stretch still respects the next caption and the end of the video, so a cue can stay
        // below minimumMs.
        if (end - start < minimumMs)
            end = std::min({durationMs, limit, start + minimumMs});
        if (end > start && std::isfinite(start) && std::isfinite(end)) {
            out.push_back(CaptionCue{start, end, kept[i].text, s.step, s.top, s.look});
        }
    }
    return out;
}

std::vector<CaptionCue> CaptionBuilder::build(const std::vector<CaptionSource>& sources,
                                              const std::vector<CaptionEdit>& edits,
                                              const std::vector<CaptionSpan>& spans, double durationMs) {
    std::set<std::int64_t> replaced;
    for (const auto& span : spans) {
        if (span.replacesStep)
            replaced.insert(*span.replacesStep);
    }
    // Replaced steps go before timing, so they do not limit their neighbours either.
    std::vector<CaptionSource> remaining;
    for (const auto& source : sources) {
        if (!replaced.count(source.step))
            remaining.push_back(source);
    }
    std::vector<CaptionCue> steps = stepCues(remaining, edits, durationMs);

    std::vector<CaptionCue> texts;
    for (std::size_t i = 0; i < spans.size(); ++i) {
        const CaptionSpan& span = spans[i];
        if (std::isnan(span.startMs) || std::isnan(span.endMs))
            continue;
        std::string text = unicode::trimmed(span.text);
        const double start = std::max(0.0, span.startMs);
        // durationMs comes first because std::min returns its first argument when a comparison
        // involves NaN; a NaN duration then fails the test below.
        const double end = std::min(durationMs, span.endMs);
        // Skipped spans still use up their number.
        if (!text.empty() && end > start && std::isfinite(start) && std::isfinite(end)) {
            texts.push_back(
                CaptionCue{start, end, std::move(text), -static_cast<std::int64_t>(i) - 1, false, span.look});
        }
    }

    std::vector<CaptionCue> out;
    for (CaptionCue cue : steps) {
        const CaptionPosition slot = cue.slot();
        for (const auto& text : texts) {
            if (text.slot() != slot)
                continue;
            if (cue.endMs > text.startMs && text.endMs > cue.startMs) {
                // A text starting inside the cue ends it there, and the part after the text is not
                // resumed. Otherwise the cue starts after the text, possibly beyond its own end;
                // the length check below then drops it.
                if (text.startMs > cue.startMs) {
                    cue.endMs = text.startMs;
                } else {
                    cue.startMs = std::max(cue.startMs, text.endMs);
                }
            }
        }
        if (cue.endMs - cue.startMs >= keptMs)
            out.push_back(std::move(cue));
    }
    out.insert(out.end(), texts.begin(), texts.end());
    std::stable_sort(out.begin(), out.end(), [](const CaptionCue& a, const CaptionCue& b) {
        return a.startMs != b.startMs ? a.startMs < b.startMs : a.step < b.step;
    });
    return out;
}

}  // namespace clipmoor
