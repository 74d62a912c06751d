/*
 * Checks the arguments of a render request and merges them into the saved RenderDocument. The
 * converting methods turn raw values into typed ones and throw a bad request that names the
 * offending entry, while apply and its two helpers write the rest. An absent argument leaves the
 * saved value alone, and an empty list or another "off" value often clears it. Steps count from 1
 * in the arguments and from 0 in the document, so the step checks belong before apply, which
 * converts without complaint.
 */
#include "ExportKit/studio/MediaArgs.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "DemoCore/errors/BadRequest.h"
#include "DemoCore/errors/ToolError.h"

namespace clipmoor {

namespace {

// Names a list entry for an error message, counting from 0: the first redact entry is "redact[0]",
// unlike step numbers.
std::string at(std::string_view list, std::size_t index) {
    return std::string(list) + "[" + std::to_string(index) + "]";
}

template <class E, std::size_t N>
std::string joinedNames(const std::array<E, N>& values) {
    std::string out;
    for (const E& value : values) {
        if (!out.empty())
            out += ", ";
        out += json::toString(value);
    }
    return out;
}

std::optional<RedactRegion::Style> styleNamed(const std::string& name) {
    return json::enumFromString<RedactRegion::Style>(name);
}

}  // namespace

// Exactly two forms are accepted: a step alone, or both times without a step. Step 3 becomes
// wholeStep(2); a lone from_ms, or a step combined with a time, falls through to the error.
RemoveRange RemoveArg::removeRange(std::size_t index) const {
    if (step && !fromMs && !toMs) {
        if (*step < 1)
            throw badRequest(at("remove", index) + ".step: steps are numbered from 1.");
        return RemoveRange::wholeStep(*step - 1);
    }
    if (!step && fromMs && toMs)
        return RemoveRange::range(*fromMs, *toMs);
    throw badRequest(at("remove", index) +
                     " needs either `step` (a step number from 1) or both `from_ms` and `to_ms` (raw take "
                     "times), not both.");
}

RedactRegion RedactArg::region(std::size_t index) const {
    // `!(x > 0)` also refuses a NaN.
    if (!rect || rect->size() != 4 || !((*rect)[2] > 0) || !((*rect)[3] > 0))
        throw badRequest(
            at("redact", index) +
            ".rect must be [x, y, width, height] with a positive width and height, in the points "
            "observe lists as @x,y,w,h.");
    // Stays empty when no style is given, so the region records that none was chosen.
    std::optional<RedactRegion::Style> parsed;
    if (style) {
        parsed = styleNamed(*style);
        if (!parsed)
            throw badRequest(at("redact", index) + ".style must be " + joinedNames(RedactRegion::allStyles) +
                             ".");
    }
    // Tested only when both times are given; one alone leaves the other side open. The negated
    // comparison refuses equal times and NaN as well.
    if (fromMs && toMs && !(*fromMs < *toMs))
        throw badRequest(at("redact", index) + ": to_ms must be after from_ms (raw take ms).");
    RedactRegion region;
    region.rect = Rect{(*rect)[0], (*rect)[1], (*rect)[2], (*rect)[3]};
    region.fromMs = fromMs;
    region.toMs = toMs;
    region.style = parsed;
    return region;
}

// An absent list means all kinds, while an empty one returns empty, which applyRedactAuto takes as
// "off". Duplicates pass through here and are dropped there.
std::vector<SensitiveKind> RedactAutoArg::parseKinds(const std::optional<std::vector<std::string>>& kinds) {
    if (!kinds)
        return {allSensitiveKinds.begin(), allSensitiveKinds.end()};
    std::vector<SensitiveKind> out;
    for (const std::string& name : *kinds) {
        auto kind = json::enumFromString<SensitiveKind>(name);
        if (!kind)
            throw badRequest("redact_auto.kinds: unknown kind \"" + name + "\"; use " +
                             joinedNames(allSensitiveKinds) + " ([] turns it off).");
        out.push_back(*kind);
    }
    return out;
}

// An empty result means "not given", which applyRedactAuto reads as "keep the stored style"; an
// unknown name throws instead.
std::optional<RedactRegion::Style> RedactAutoArg::parseStyle(const std::optional<std::string>& style) {
    if (!style)
        return std::nullopt;
    auto parsed = styleNamed(*style);
    if (!parsed)
        throw badRequest("redact_auto.style must be " + joinedNames(RedactRegion::allStyles) + ".");
    return parsed;
}

void RenderArgs::checkCaptions() const {
    if (!captions)
        return;
    for (std::size_t i = 0; i < captions->size(); ++i) {
        const CaptionArg& caption = (*captions)[i];
        if (!caption.step && !caption.startMs)
            throw badRequest(at("captions", i) +
                             " needs `step` (a step's caption) or `start_ms` (a free caption).");
    }
    // A second pass, so an entry with neither field is reported ahead of a bad number. If
    // captions[0] has step 0 and captions[3] is blank, the message names captions[3].
    for (std::size_t i = 0; i < captions->size(); ++i) {
        const CaptionArg& caption = (*captions)[i];
        if (caption.step && *caption.step < 1)
            throw badRequest(at("captions", i) + ".step: steps are numbered from 1.");
    }
}

// Only the lower bound is tested, as the take and its number of steps are not at hand here.
void RenderArgs::checkStepNumbers() const {
    if (slowMo) {
        for (std::int64_t step : *slowMo) {
            if (step < 1)
                throw badRequest("slow_mo: the take has no step " + std::to_string(step) +
                                 " (steps are numbered from 1).");
        }
    }
    if (audio) {
        for (std::size_t i = 0; i < audio->size(); ++i) {
            const auto& step = (*audio)[i].step;
            if (step && *step < 1)
                throw badRequest(at("audio", i) + ".step: the take has no step " + std::to_string(*step) +
                                 " (steps are numbered from 1).");
        }
    }
}

// No result means the argument was absent; an engaged but empty list means it was given as [].
// Callers can tell "keep" from "clear". The first bad entry throws, so a partial list is not
// returned.
std::optional<std::vector<RedactRegion>> RenderArgs::redactRegions() const {
    if (!redact)
        return std::nullopt;
    std::vector<RedactRegion> out;
    out.reserve(redact->size());
    for (std::size_t i = 0; i < redact->size(); ++i)
        out.push_back((*redact)[i].region(i));
    return out;
}

// Keeps the same difference between absent and empty as redactRegions, and passes each index on so
// that an error can name its entry.
std::optional<std::vector<RemoveRange>> RenderArgs::removeRanges() const {
    if (!remove)
        return std::nullopt;
    std::vector<RemoveRange> out;
    out.reserve(remove->size());
    for (std::size_t i = 0; i < remove->size(); ++i)
        out.push_back((*remove)[i].removeRange(i));
    return out;
}

namespace {

// Step numbers reach here checked (at least 1); the guard keeps the subtraction defined regardless.
std::int64_t stepIndex(std::int64_t number) {
    // Step 1 becomes 0, and anything below 1 becomes -1. Subtracting from the smallest 64-bit
    // value would overflow.
    return number > 0 ? number - 1 : -1;
}

}  // namespace

void RenderArgs::apply(RenderDocument& document) const {
    // Comes first so that other arguments in the same call land on the cleared document. Style,
    // presets, cut, pacing, cards, music and audio clips are not touched by a reset.
    if (reset.value_or(false)) {
        document.zooms.reset();
        document.captions.clear();
        document.trim.reset();
        document.speed.reset();
        document.slowMoSteps.reset();
        document.texts.reset();
        document.captionStyle.reset();
        document.lengthS.reset();
        document.remove.reset();
    }
    // Zero is the way to remove a saved length.
    if (lengthS) {
        if (*lengthS == 0)
            document.lengthS.reset();
        else
            document.lengthS = *lengthS;
    }
    if (style) {
        // Merged field by field, so giving a background alone keeps the saved frame, zoom and the
        // rest.
        RenderStyle& saved = document.style;
        if (style->background)
            saved.background = *style->background;
        if (style->frame)
            saved.frame = *style->frame;
        if (style->zoom)
            saved.zoom = *style->zoom;
        if (style->captions)
            saved.captions = *style->captions;
        if (style->touches)
            saved.touches = *style->touches;
        if (style->cursor)
            saved.cursor = *style->cursor;
    }
    if (presets)
        document.presets = *presets;
    if (trim)
        document.trim = *trim;
    if (zooms)
        document.zooms = *zooms;
    if (cut)
        document.cut = *cut;
    if (pacing)
        document.pacing = *pacing;
    if (speed) {
        if (speed->empty()) {
            document.speed.reset();
        } else {
            // Stored in order of start time. The stable sort keeps segments with the same start in
            // the order given.
            std::vector<SpeedSegment> ordered = *speed;
            std::stable_sort(
                ordered.begin(), ordered.end(),
                [](const SpeedSegment& a, const SpeedSegment& b) { return a.fromMs < b.fromMs; });
            document.speed = std::move(ordered);
        }
    }
    if (slowMo) {
        if (slowMo->empty()) {
            document.slowMoSteps.reset();
        } else {
            // The set both sorts and removes duplicates: steps [3, 1, 3] are stored as [0, 2].
            std::set<std::int64_t> indices;
            for (std::int64_t step : *slowMo)
                indices.insert(stepIndex(step));
            document.slowMoSteps = std::vector<std::int64_t>(indices.begin(), indices.end());
        }
    }
    applyCaptions(document);
    applySound(document);
}

void RenderArgs::applyCaptions(RenderDocument& document) const {
    if (captions) {
        // Entries are applied in order, so when two name the same step the later one wins. An
        // entry with both a step and a start time is treated as a step caption.
        for (const CaptionArg& caption : *captions) {
            if (caption.step) {
                const std::int64_t index = stepIndex(*caption.step);
                // The old edit is removed, not merged, so each step given here ends with one edit,
                // and a field left out now is not kept from before.
                std::erase_if(document.captions,
                              [index](const CaptionEdit& edit) { return edit.step == index; });
                document.captions.push_back(CaptionEdit{
                    .step = index, .text = caption.text, .hidden = caption.hidden, .style = caption.style});
            } else if (caption.startMs) {
                const double start = *caption.startMs;
                std::vector<TextCaption> texts = document.texts.value_or(std::vector<TextCaption>{});
                // A free caption is identified by its start, within half a millisecond. A new one
                // at 1000 replaces one at 1000.4 but leaves one at 1000.6.
                std::erase_if(texts, [start](const TextCaption& text) {
                    return !(std::abs(text.startMs - start) > 0.5);
                });
                // The old caption is gone by now, so an entry that is hidden or has no text simply
                // deletes. Otherwise a missing end is set 2500 ms after the start: 1000 gives
                // 3500.
                if (!caption.hidden.value_or(false) && caption.text) {
                    texts.push_back(TextCaption{.text = *caption.text,
                                                .startMs = start,
                                                .endMs = caption.endMs.value_or(start + 2500),
                                                .style = caption.style});
                }
                std::stable_sort(texts.begin(), texts.end(), [](const TextCaption& a, const TextCaption& b) {
                    return a.startMs < b.startMs;
                });
                // An empty list is stored as unset, so there is one way to say "no free captions".
                if (texts.empty())
                    document.texts.reset();
                else
                    document.texts = std::move(texts);
            }
        }
    }
    // Needed because edits are appended above: changing step 1 after step 4 would otherwise leave
    // them out of order.
    std::stable_sort(document.captions.begin(), document.captions.end(),
                     [](const CaptionEdit& a, const CaptionEdit& b) { return a.step < b.step; });
    // Starts from the saved style, or a default one if there is none, and lays the new values over
    // it.
    if (captionStyle)
        document.captionStyle = document.captionStyle.value_or(CaptionStyle{}).merging(*captionStyle);
    // An empty title removes the card. A new one replaces the saved card whole, with no merging.
    if (titleCard) {
        if (titleCard->title.empty())
            document.titleCard.reset();
        else
            document.titleCard = *titleCard;
    }
    if (endCard) {
        if (endCard->title.empty())
            document.endCard.reset();
        else
            document.endCard = *endCard;
    }
}

void RenderArgs::applySound(RenderDocument& document) const {
    if (music) {
        // The track name "none" or a volume of 0 drops the saved music, even if a real track is
        // named along with that volume. An absent track does not equal "none", so changing the
        // volume alone goes on to the merge.
        if (music->track == std::optional<std::string>("none") || (music->volume && *music->volume == 0))
            document.music.reset();
        else
            document.music = document.music.value_or(MusicSettings{}).merging(*music);
    }
    if (audio) {
        if (audio->empty()) {
            document.audio.reset();
        } else {
            // The given list replaces the saved clips. Steps are converted on a copy, since the
            // arguments are const here; a clip without a step keeps none.
            std::vector<AudioClip> clips = *audio;
            for (AudioClip& clip : clips) {
                if (clip.step)
                    clip.step = stepIndex(*clip.step);
            }
            document.audio = std::move(clips);
        }
    }
}

}  // namespace clipmoor
