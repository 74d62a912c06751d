// The edit families of the review model: style, caption look and cards, then the timeline
// (captions, slow motion, speed, trim, zooms, pacing). Every one goes through edit().

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

#include "AppModels/editor/CaptionLookForm.h"
#include "AppModels/editor/ReviewModel.h"

namespace clipmoor {

namespace {

// Shortest stretch, in milliseconds of the raw take, that addSpeedSegment accepts.
constexpr double minimumSpeedSegmentMs = 200;
// Shortest length, in milliseconds, that setTrim leaves between the two handles.
constexpr double minimumTrimMs = 1000;

// Returns the first edit of the step, or null. The pointer leads into the document's own list, so
// it must not be used after that list changes.
const CaptionEdit* captionEditOf(const RenderDocument& document, std::int64_t step) {
    const auto found = std::find_if(document.captions.begin(), document.captions.end(),
                                    [step](const CaptionEdit& edit) { return edit.step == step; });
    return found == document.captions.end() ? nullptr : &*found;
}

// The tag, or none when it is the look's default (so a style of defaults only is removed).
std::optional<std::string> unlessDefault(const std::string& tag, std::string_view standard) {
    return tag == standard ? std::nullopt : std::optional<std::string>(tag);
}

// Empty text counts as blank too; a line break does not.
bool isBlank(const std::string& text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return c == ' ' || c == '\t'; });
}

}  // namespace

// Merges a change into the single edit kept per step. An argument without a value leaves that part
// of the edit as it was, so changing the text keeps the hidden flag and the other way round.
void setCaption(RenderDocument& document, const TakeStep& step, const std::optional<std::string>& text,
                std::optional<bool> hidden) {
    const CaptionEdit* existing = captionEditOf(document, step.index);
    CaptionEdit edit =
        existing ? *existing : CaptionEdit{step.index, std::nullopt, std::nullopt, std::nullopt};
    if (text) {
        // Typing the take's own caption back removes the override. Emptied text differs from a
        // non-empty caption and is stored, so the caption stays empty instead of falling back.
        if (step.caption && *text == *step.caption)
            edit.text.reset();
        else
            edit.text = *text;
    }
    // Only true is ever written here; showing the caption again clears the field, so that an edit
    // with nothing left in it can be dropped below.
    if (hidden)
        edit.hidden = *hidden ? std::optional<bool>(true) : std::nullopt;
    // Removes every entry of the step, duplicates included. The merged edit is already a copy,
    // because this leaves the pointer to the existing one unusable.
    std::erase_if(document.captions, [&](const CaptionEdit& other) { return other.step == step.index; });
    // An edit with neither text nor a hidden flag is not put back, which returns the step to the
    // take's caption. Otherwise the list is sorted by step again, so equal sets of edits compare
    // equal whatever order they were made in.
    if (edit.text || edit.hidden) {
        document.captions.push_back(std::move(edit));
        std::stable_sort(document.captions.begin(), document.captions.end(),
                         [](const CaptionEdit& a, const CaptionEdit& b) { return a.step < b.step; });
    }
}

// Finds the steps whose caption edit was added, removed or altered between two lists. With edits
// for steps 1 and 2 before, and a different edit for 2 plus a new one for 3 now, the result is 1,
// 2 and 3.
std::set<std::int64_t> changedCaptionSteps(const std::vector<CaptionEdit>& before,
                                           const std::vector<CaptionEdit>& now) {
    std::set<std::int64_t> changed;
    if (before == now)
        return changed;
    // try_emplace keeps the first entry of a step, the same one captionEditOf finds when a list
    // has duplicates. The maps point into the two lists and live no longer than this call.
    const auto firstOf = [](const std::vector<CaptionEdit>& list) {
        std::map<std::int64_t, const CaptionEdit*> first;
        for (const CaptionEdit& edit : list)
            first.try_emplace(edit.step, &edit);
        return first;
    };
    const auto was = firstOf(before);
    const auto is = firstOf(now);
    // Catches removed and altered edits; the second loop then only has to look for steps that are
    // new.
    for (const auto& [step, edit] : was) {
        const auto found = is.find(step);
        if (found == is.end() || !(*found->second == *edit))
            changed.insert(step);
    }
    for (const auto& [step, edit] : is) {
        if (!was.contains(step))
            changed.insert(step);
    }
    return changed;
}

// ---- Style, caption look, cards ----

void ReviewModel::editStyle(const std::string& actionName, const std::optional<std::string>& key,
                            const std::function<void(RenderStyle&)>& change) {
    // Capturing by reference works because edit() runs the change before it returns; the same
    // holds for the other lambdas here.
    edit(actionName, key, [&](RenderDocument& document) { change(document.style); });
}

void ReviewModel::editCaptionStyle(const std::string& actionName, const std::optional<std::string>& key,
                                   const std::function<void(CaptionStyle&)>& change) {
    // The change works on a default style when none is stored. If it ends up default again, the
    // stored value is none as before, so edit() sees no difference and adds no undo step.
    edit(actionName, key, [&](RenderDocument& document) {
        CaptionStyle style = document.captionStyle.value_or(CaptionStyle{});
        change(style);
        // Documents store no empty look.
        document.captionStyle = style == CaptionStyle{} ? std::nullopt : std::optional<CaptionStyle>(style);
    });
}

// Assigning a default style makes editCaptionStyle remove the stored one altogether.
void ReviewModel::resetCaptionStyle() {
    editCaptionStyle("Reset Caption Style", std::nullopt,
                     [](CaptionStyle& style) { style = CaptionStyle{}; });
}

void ReviewModel::setCaptionPreset(const std::string& tag) {
    editCaptionStyle("Caption Style", std::nullopt,
                     [&](CaptionStyle& style) { style.preset = unlessDefault(tag, "pill"); });
}

void ReviewModel::setCaptionPosition(const std::string& tag) {
    editCaptionStyle("Caption Position", std::nullopt,
                     [&](CaptionStyle& style) { style.position = unlessDefault(tag, "auto"); });
}

void ReviewModel::setCaptionSize(const std::string& tag) {
    editCaptionStyle("Caption Size", std::nullopt,
                     [&](CaptionStyle& style) { style.size = unlessDefault(tag, "m"); });
}

// Stored as given, without unlessDefault: a chosen weight stays in the document even when it is
// "bold".
void ReviewModel::setCaptionWeight(const std::string& tag) {
    editCaptionStyle("Caption Weight", std::nullopt, [&](CaptionStyle& style) { style.weight = tag; });
}

// The key lets edit() join quick successive changes, such as a drag in a colour picker, into one
// undo step.
void ReviewModel::setCaptionTextColor(const CaptionColor& color) {
    editCaptionStyle("Caption Color", "Caption Color",
                     [&](CaptionStyle& style) { style.textColor = captionColorHex(color); });
}

// Overwrites any background colour stored before. Having no key, the switch also ends a running
// series of colour changes, so the next colour starts a new undo step although the action name is
// the same.
void ReviewModel::setCaptionBackground(bool on) {
    editCaptionStyle("Caption Background", std::nullopt, [&](CaptionStyle& style) {
        style.background = std::string(on ? captionBackgroundOn : captionBackgroundOff);
    });
}

void ReviewModel::setCaptionBackgroundColor(const CaptionColor& color) {
    editCaptionStyle("Caption Background", "Caption Background",
                     [&](CaptionStyle& style) { style.background = captionColorHex(color); });
}

// A title or subtitle without a value is left alone, while an empty subtitle removes the stored
// one. The two cards have separate keys, so typing in one never joins the other's undo step.
void ReviewModel::setCard(bool end, const std::optional<std::string>& title,
                          const std::optional<std::string>& subtitle) {
    edit(end ? "End Card" : "Title Card", end ? "end-card" : "title-card", [&](RenderDocument& document) {
        std::optional<TextCard>& slot = end ? document.endCard : document.titleCard;
        TextCard card = slot.value_or(TextCard{});
        if (title)
            card.title = *title;
        if (subtitle)
            card.subtitle = subtitle->empty() ? std::nullopt : subtitle;
        // A title of blanks and no subtitle removes the card; with a subtitle, a blank title is
        // kept.
        if (!card.subtitle && isBlank(card.title))
            slot.reset();
        else
            slot = std::move(card);
    });
}

// ---- Captions and slow motion ----

std::string ReviewModel::captionText(const TakeStep& step) const {
    // An edit that only hides the caption has no text, so the take's own caption is returned.
    if (const CaptionEdit* edit = captionEditOf(document_, step.index); edit && edit->text)
        return *edit->text;
    return step.caption.value_or("");
}

bool ReviewModel::isCaptionHidden(const TakeStep& step) const {
    const CaptionEdit* edit = captionEditOf(document_, step.index);
    return edit && edit->hidden.value_or(false);
}

bool ReviewModel::isSlowMo(const TakeStep& step) const {
    return document_.slowMoSteps && std::find(document_.slowMoSteps->begin(), document_.slowMoSteps->end(),
                                              step.index) != document_.slowMoSteps->end();
}

// The key holds the step index: typing on in one caption joins into one undo step, and moving to
// another step's caption starts a new one.
void ReviewModel::setCaptionText(const TakeStep& step, const std::string& text) {
    edit("Edit Caption", "caption-" + std::to_string(step.index),
         [&](RenderDocument& document) { setCaption(document, step, text, std::nullopt); });
}

void ReviewModel::setSlowMo(const TakeStep& step, bool on) {
    // The set sorts the steps and drops duplicates: turning on 2 with 3 and 1 stored writes 1, 2,
    // 3. Turning off the last step stores no list rather than an empty one.
    std::set<std::int64_t> steps;
    if (document_.slowMoSteps)
        steps.insert(document_.slowMoSteps->begin(), document_.slowMoSteps->end());
    if (on)
        steps.insert(step.index);
    else
        steps.erase(step.index);
    edit("Slow Motion", std::nullopt, [&](RenderDocument& document) {
        document.slowMoSteps = steps.empty() ? std::nullopt
                                             : std::optional<std::vector<std::int64_t>>(
                                                   std::vector<std::int64_t>(steps.begin(), steps.end()));
    });
}

// ---- Speed ----

void ReviewModel::setSpeed(const std::string& segmentId, double rate) {
    // Changes a segment that is already stored; an unknown id or a rate that is not finite leaves
    // document and undo history untouched.
    if (!std::isfinite(rate) || !document_.speed)
        return;
    std::vector<SpeedSegment> segments = *document_.speed;
    const auto found = std::find_if(segments.begin(), segments.end(),
                                    [&](const SpeedSegment& segment) { return segment.id() == segmentId; });
    if (found == segments.end())
        return;
    found->rate = rate;
    edit("Speed Change", std::nullopt, [&](RenderDocument& document) { document.speed = segments; });
}

void ReviewModel::removeSpeedSegment(const std::string& segmentId) {
    std::vector<SpeedSegment> kept = document_.speed.value_or(std::vector<SpeedSegment>{});
    std::erase_if(kept, [&](const SpeedSegment& segment) { return segment.id() == segmentId; });
    // Cleared before the edit notifies, so observers do not find a selection that points at the
    // removed segment.
    if (selection_ == TimelineSelection::speed(segmentId))
        setSelection(std::nullopt);
    edit("Remove Speed Segment", std::nullopt, [&](RenderDocument& document) {
        document.speed = kept.empty() ? std::nullopt : std::optional<std::vector<SpeedSegment>>(kept);
    });
}

// Accepts the two ends in either order and cuts them to the take. Returns the segment with the cut
// bounds, or none when a value is not finite or too little is left.
std::optional<SpeedSegment> ReviewModel::addSpeedSegment(double fromMs, double toMs, double rate) {
    if (!std::isfinite(fromMs) || !std::isfinite(toMs) || !std::isfinite(rate))
        return std::nullopt;
    const double start = std::max(0.0, std::min(fromMs, toMs));
    const double end = std::min(std::max(fromMs, toMs), rawDurationMs());
    if (end - start < minimumSpeedSegmentMs)
        return std::nullopt;
    std::vector<SpeedSegment> segments = document_.speed.value_or(std::vector<SpeedSegment>{});
    // Keeps segments from overlapping: one that overlaps the new range is removed whole, not
    // shortened, while one that merely touches it stays. Adding 1000 to 2000 drops 1500 to 3000
    // but keeps 2000 to 3000.
    std::erase_if(segments, [&](const SpeedSegment& s) { return !(s.toMs <= start || s.fromMs >= end); });
    const SpeedSegment added{start, end, rate};
    segments.push_back(added);
    std::stable_sort(segments.begin(), segments.end(),
                     [](const SpeedSegment& a, const SpeedSegment& b) { return a.fromMs < b.fromMs; });
    edit("Add Speed Segment", std::nullopt, [&](RenderDocument& document) { document.speed = segments; });
    return added;
}

// ---- Trim, zooms, pacing ----

void ReviewModel::setTrim(std::optional<double> startMs, std::optional<double> endMs) {
    // A handle without a value stays where it was. Values that are not finite are turned away
    // first, since the comparisons below would not stop them reliably.
    if ((startMs && !std::isfinite(*startMs)) || (endMs && !std::isfinite(*endMs)))
        return;
    const double raw = rawDurationMs();
    // A stored trim may reach past the take (an older recording, a hand-edited file): the handles
    // work from the part of it that lies within the take, so the end never comes before the start.
    const auto [storedStart, storedEnd] = trimRange();
    const double oldEnd = std::clamp(document_.trim ? storedEnd : raw, 0.0, raw);
    const double oldStart = std::clamp(storedStart, 0.0, oldEnd);
    // The start gives way to the old end: in a 10000 ms take trimmed to 2000 to 8000, dragging it
    // to 7800 stops at 7000. In a take shorter than the minimum this goes negative, and the start
    // becomes 0.
    const double s = std::min(startMs.value_or(oldStart), oldEnd - minimumTrimMs);
    const double start = s <= 0 ? 0 : s;
    // The end gives way to the new start: with a start of 2000, dragging it to 2500 stops at 3000.
    // The take's length is applied last, so it wins over the minimum in a very short take.
    const double end = std::min(std::max(endMs.value_or(oldEnd), start + minimumTrimMs), raw);
    // Both handles share one key, so a drag becomes a single undo step.
    edit("Trim", "trim", [&](RenderDocument& document) {
        // A range over the whole take is stored as no trim. A 600 ms take always ends here, with s
        // at -400 or below and the end at 600.
        if ((s <= 0 && end >= raw) || end < start)
            document.trim.reset();
        else
            document.trim = TimeRange{start, end};
    });
}

void ReviewModel::resetTrim() {
    edit("Reset Trim", std::nullopt, [](RenderDocument& document) { document.trim.reset(); });
}

// Without stored zooms, zooms() falls back to those of the current plan.
void ReviewModel::useAutomaticZooms() {
    edit("Automatic Zooms", std::nullopt, [](RenderDocument& document) { document.zooms.reset(); });
}

// Both choices are written out, so turning pacing off stores "off" instead of clearing the field.
void ReviewModel::setSmartPacing(bool on) {
    edit("Smart Pacing", std::nullopt,
         [on](RenderDocument& document) { document.pacing = on ? "smart" : "off"; });
}

}  // namespace clipmoor
