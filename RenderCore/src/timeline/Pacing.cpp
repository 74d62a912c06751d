// Smart pacing: take steps become beats, beats become rate zones, the document's hand edits are laid
// over them in a fixed order, and a length range is met by searching holds and idle squeezing.

#include <algorithm>
#include <cmath>
#include <string>
#include <unordered_map>

#include "DemoCore/errors/BadRequest.h"
#include "DemoCore/errors/ToolError.h"
#include "DemoCore/text/UnicodeText.h"
#include "RenderCore/EditTimeline.h"
#include "Text.h"

namespace clipmoor {

namespace {

using Reason = RateZone::Reason;
using Beat = EditTimeline::Beat;

// Used twice: as the least raw lead kept before the first beat and as the least output lead that
// introStretch aims for.
constexpr double firstLeadMinimumMs = 1000;
constexpr double introExtraMs = 400;
// Gaps below this play at normal speed in smart mode and are not cut out in off mode.
constexpr double shortGapMs = 400;
constexpr double leadInMs = 300;
constexpr double maximumTypingRate = 3;
constexpr double maximumWaitRate = 6;
constexpr double slowMoRate = 0.5;
constexpr double slowMoBeforeMs = 150;
constexpr double slowMoHoldMs = 900;
// Raw time at the very start that may be slowed to make room for the title card.
constexpr double longestIntroMs = 60;
// Halving the widest hold interval, 4800 ms, 24 times leaves well under a thousandth of a
// millisecond.
constexpr int bisectionRounds = 24;

// A missing card takes no time. A present one lasts 1 to 6 s whatever it asks for: 500 becomes
// 1000.
double pacedCardLength(const std::optional<TextCard>& card, double fallback) {
    if (!card)
        return 0;
    return std::clamp(card->durationMs.value_or(fallback), 1000.0, 6000.0);
}

// Adds a zone when it is longer than half a millisecond; the cursor then moves to its end.
struct ZoneWriter {
    std::vector<RateZone> zones;
    double cursor = 0;

    // Returns false and leaves the cursor alone when the zone is too short, so a caller that must
    // move on regardless has to set the cursor itself.
    bool add(double start, double end, double rate, Reason reason) {
        if (!(end - start > 0.5))
            return false;
        zones.push_back({start, end, rate, reason});
        cursor = end;
        return true;
    }
};

// Stable, so beats with the same start keep the order they came in.
std::vector<Beat> byStart(std::vector<Beat> beats) {
    std::stable_sort(beats.begin(), beats.end(),
                     [](const Beat& a, const Beat& b) { return a.startMs < b.startMs; });
    return beats;
}

}  // namespace

// Turns the document's settings into checked pacing values and throws on the first bad one.
// `remove` stays unset here, because resolving step numbers needs the take log; forTake fills it
// in.
EditTimeline::Pacing EditTimeline::Pacing::fromDocument(const RenderDocument& document) {
    Pacing pacing;
    const std::string mode = document.pacing.value_or("off");
    if (mode == "smart")
        pacing.mode = PacingMode::smart;
    else if (mode == "off")
        pacing.mode = PacingMode::off;
    else
        throw badRequest("Unknown pacing \"" + mode + "\"; use smart or off.");
    for (const SpeedSegment& segment : document.speed.value_or(std::vector<SpeedSegment>{})) {
        // The negated tests also turn away NaN, which would otherwise travel into the zone
        // arithmetic.
        if (!(segment.rate >= SpeedSegment::minimumRate && segment.rate <= SpeedSegment::maximumRate) ||
            !(segment.fromMs < segment.toMs))
            throw badRequest(rendertext::printf(
                "Speed segment %.0f-%.0f ms ×%g: rate must be 0.25-8 and to_ms after from_ms.",
                segment.fromMs, segment.toMs, segment.rate));
        pacing.speed.push_back(segment);
    }
    pacing.introMs = pacedCardLength(document.titleCard, 2000);
    pacing.outroMs = pacedCardLength(document.endCard, 2500);
    return pacing;
}

// Yields one beat per step, in log order. Sorting is left to the functions that use the beats.
std::vector<Beat> EditTimeline::beats(const TakeLog& log, const std::set<std::int64_t>& slowMo) {
    // The first typing event of each step, found in one pass.
    std::unordered_map<std::int64_t, const TakeEvent*> typing;
    for (const TakeEvent& event : log.events)
        if (event.kind == TakeEvent::Kind::type && event.step)
            typing.try_emplace(*event.step, &event);
    std::vector<Beat> beats;
    beats.reserve(log.steps.size());
    for (const TakeStep& step : log.steps) {
        Beat beat;
        beat.startMs = step.tMs;
        // Counts graphemes, so an emoji built from several code points counts as one character.
        // Without typed text the count stays 0.
        if (const auto found = typing.find(step.index); found != typing.end() && found->second->text)
            beat.characters = static_cast<std::int64_t>(unicode::graphemes(*found->second->text).size());
        // A recorded end wins. Otherwise typing is estimated: 10 characters give 700 + 1100 = 1800
        // ms after the start. Other steps become a single moment.
        if (step.endMs)
            beat.endMs = *step.endMs;
        else if (step.action == FlowStep::Action::typeText)
            beat.endMs = step.tMs + 700 + 110 * static_cast<double>(beat.characters);
        else
            beat.endMs = step.tMs;
        // Guards against a recorded end before the start; later code relies on a length of zero or
        // more.
        beat.endMs = std::max(beat.startMs, beat.endMs);
        beat.kind = step.action == FlowStep::Action::typeText  ? BeatKind::typing
                    : step.action == FlowStep::Action::waitFor ? BeatKind::wait
                                                               : BeatKind::action;
        beat.slowMo = slowMo.contains(step.index);
        beats.push_back(beat);
    }
    return beats;
}

// Walks the beats in time order with one cursor marking the raw time dealt with so far. Each beat
// adds a lead-in, its own body and a hold, and then the gap to the next beat is played, sped up or
// partly skipped. Raw time the cursor jumps over gets no zone and is thereby cut. Zones come out
// ascending and without overlap.
std::vector<RateZone> EditTimeline::smartZones(const std::vector<Beat>& unordered, double durationMs,
                                               double holdMs, double idleOutMs, double leadMs,
                                               double outroMs) {
    const double D = durationMs;
    if (unordered.empty())
        return {{0, D, 1, Reason::action}};
    const std::vector<Beat> beats = byStart(unordered);
    ZoneWriter w;
    // Anything earlier than the first lead is cut: a first beat at 5000 with a lead of 1000 starts
    // the video at 4000.
    w.cursor = std::max(0.0, beats.front().startMs - leadMs);
    for (std::size_t k = 0; k < beats.size(); ++k) {
        const Beat& b = beats[k];
        const bool last = k + 1 == beats.size();
        const double leadIn = k == 0 ? leadMs : leadInMs;
        // Raw time at which the next beat's lead-in begins, the far limit for this beat's hold and
        // gap.
        const double m = last ? 0 : beats[k + 1].startMs - leadInMs;
        // The cursor takes precedence when the previous beat ran into this lead-in; otherwise
        // zones would overlap.
        const double r = std::max(w.cursor, b.startMs - leadIn);
        const double s = b.startMs;
        const double e = b.endMs;
        switch (b.kind) {
            case BeatKind::action:
                w.add(r, std::min(D, e), 1, Reason::action);
                break;
            case BeatKind::typing: {
                w.add(r, std::min(D, s), 1, Reason::action);
                // Aims for 45 ms per character plus 350 ms, counting at least 4 characters. Twenty
                // characters typed in 2500 ms give 2500 / 1250 = rate 2. The result stays between
                // 1 and 3, so typing is not slowed down.
                const double rate = std::min(
                    maximumTypingRate,
                    std::max(
                        1.0,
                        (e - s) / (45 * static_cast<double>(std::max<std::int64_t>(b.characters, 4)) + 350)));
                w.add(std::max(s, w.cursor), std::min(D, e), rate, Reason::typing);
                break;
            }
            case BeatKind::wait: {
                w.add(r, std::min(D, s), 1, Reason::action);
                // Aims for 1.2 times `idleOutMs` of output: a 6000 ms wait at 1000 plays at 6000 /
                // 1200 = rate 5. With `idleOutMs` at 0 the division gives infinity and the cap of
                // 6 applies.
                const double rate = std::min(maximumWaitRate, std::max(1.0, (e - s) / (1.2 * idleOutMs)));
                w.add(std::max(s, w.cursor), std::min(D, e), rate, Reason::wait);
                break;
            }
        }
        // The hold stops at the next lead-in, unless the beat itself runs past that point. The
        // last beat may hold to the end of the take and gets extra time for the end card.
        const double limit = last ? D : std::max(m, e);
        const double extra = last ? outroMs : 0;
        w.add(w.cursor, std::min(D, std::min(limit, e + holdMs + extra)), 1, Reason::action);
        if (last)
            break;
        const double gap = m - w.cursor;
        // Also catches a negative gap, when this beat overlaps the next lead-in; add() then
        // refuses the zone.
        if (gap < shortGapMs) {
            w.add(w.cursor, std::min(D, m), 1, Reason::action);
        } else if (idleOutMs <= 0) {
            // Moving the cursor without writing a zone cuts the whole gap.
            w.cursor = m;
        } else {
            // Squeezes the gap towards `idleOutMs` at a rate from 2 to 8: 5000 ms at 1000 plays at
            // 5 and lasts 1 s.
            const double B = std::min(8.0, std::max(2.0, gap / idleOutMs));
            // Most raw idle time that is kept, which is 1.6 times `idleOutMs` once sped up. A gap
            // of 20000 at 1000 has rate 8 and keeps 12800: the first and last 6400 play and the
            // 7200 between them are cut.
            const double C = 1.6 * idleOutMs * B;
            if (gap > C + shortGapMs) {
                const double f = w.cursor;
                w.add(f, std::min(D, f + C / 2), B, Reason::idle);
                const double secondStart = m - C / 2;
                // Even if the second half is too short to write, the cursor must pass the cut
                // middle, or the next lead-in could start inside it.
                if (!w.add(secondStart, std::min(D, m), B, Reason::idle))
                    w.cursor = secondStart;
            } else {
                const double f = w.cursor;
                if (!w.add(f, std::min(D, m), B, Reason::idle))
                    w.cursor = f;
            }
        }
    }
    return w.zones;
}

// The counterpart of smartZones for pacing "off": nothing is sped up, and idle time is cut out
// instead. Each beat keeps its lead-in, body and hold at normal speed.
std::vector<RateZone> EditTimeline::cutZones(const std::vector<Beat>& unordered, double durationMs,
                                             double holdMs, double leadMs, double outroMs) {
    const double D = durationMs;
    if (unordered.empty())
        return {{0, D, 1, Reason::action}};
    const std::vector<Beat> beats = byStart(unordered);
    std::vector<TimeRange> joined;
    for (std::size_t k = 0; k < beats.size(); ++k) {
        const Beat& b = beats[k];
        const bool last = k + 1 == beats.size();
        const double keepStart = std::max(0.0, b.startMs - (k == 0 ? leadMs : leadInMs));
        const double next = last ? D : beats[k + 1].startMs - leadInMs;
        // With the next lead-in at 8700, a beat ending at 2000 and a hold of 1500 keep footage up
        // to 3500. A beat running past the next lead-in is still kept to its own end.
        const double keepEnd =
            std::max(keepStart,
                     std::min(D, std::min(std::max(next, b.endMs), b.endMs + holdMs + (last ? outroMs : 0))));
        if (!(keepEnd > keepStart))
            continue;
        // Overlapping stretches, and those less than `shortGapMs` apart, become one, so no cut
        // here saves less than 400 ms.
        if (!joined.empty() && keepStart < joined.back().endMs + shortGapMs) {
            joined.back().endMs = std::max(joined.back().endMs, keepEnd);
            continue;
        }
        joined.push_back({keepStart, keepEnd});
    }
    std::vector<RateZone> zones;
    zones.reserve(joined.size());
    for (const TimeRange& r : joined)
        zones.push_back({r.startMs, r.endMs, 1, Reason::action});
    return zones;
}

// Gives the title card time to play before the first beat by slowing a short stretch at the start.
// Must run on clipped zones, because it measures from where the first remaining zone begins.
std::vector<RateZone> EditTimeline::introStretch(std::vector<RateZone> zones, const std::vector<Beat>& beats,
                                                 double introMs) {
    if (!(introMs > 0) || zones.empty())
        return zones;
    const double z0 = zones.front().rawStartMs;
    const Beat* first = nullptr;
    for (const Beat& b : beats)
        if (b.startMs >= z0 && (first == nullptr || b.startMs < first->startMs))
            first = &b;
    if (first == nullptr)
        return zones;
    const double b = first->startMs - z0;
    // With the beat right at the start there is no lead to stretch.
    if (!(b > 1))
        return zones;
    // Output time still missing, taking the lead as played at rate 1. An intro of 2000 with a beat
    // 1000 ms in needs 2400 - 1000 = 1400 more.
    const double need = std::max(introMs + introExtraMs, firstLeadMinimumMs) - b;
    if (!(need > 1))
        return zones;
    // In that example s = min(500, 60) = 60, at rate 60 / 1460. Those 60 ms then last 1460, and
    // with the other 940 the lead reaches 2400.
    const double s = std::min(0.5 * b, longestIntroMs);
    return overrideZones(zones, Reason::intro, z0, z0 + s, s / (need + s));
}

// Builds one complete timeline for a given hold. The steps are layered and their order decides who
// wins: pacing, trim, intro, slow motion, manual speeds, removed ranges.
EditTimeline EditTimeline::build(std::vector<Beat> beats, const std::optional<TimeRange>& trim,
                                 const Pacing& pacing, double durationMs, double holdMs) {
    const double D = durationMs;
    double trimStart = trim ? trim->startMs : 0;
    // The negated test sends a NaN start to 0 along with negative ones.
    if (!(trimStart > 0))
        trimStart = 0;
    const double trimEnd = std::min(D, trim ? trim->endMs : D);
    beats = byStart(std::move(beats));
    // Asks for enough raw lead to cover the title card, so introStretch has less to make up.
    const double lead = std::max(firstLeadMinimumMs, pacing.introMs > 0 ? pacing.introMs + introExtraMs : 0);

    std::vector<RateZone> zones = pacing.mode == PacingMode::smart
                                      ? smartZones(beats, D, holdMs, pacing.idleOutMs, lead, pacing.outroMs)
                                      : cutZones(beats, D, holdMs, lead, pacing.outroMs);
    zones = clipZones(zones, trimStart, trimEnd);
    zones = introStretch(std::move(zones), beats, pacing.introMs);
    // Slow motion replaces any rate from 150 ms before the beat to at most 900 ms after it, less
    // if the hold is shorter.
    for (const Beat& b : beats)
        if (b.slowMo)
            zones = overrideZones(zones, Reason::slowMo, std::max(trimStart, b.startMs - slowMoBeforeMs),
                                  std::min(trimEnd, b.endMs + std::min(holdMs, slowMoHoldMs)), slowMoRate);
    std::vector<SpeedSegment> speed = pacing.speed;
    // Where two slow segments overlap, the one starting later is laid on last and wins.
    std::stable_sort(speed.begin(), speed.end(),
                     [](const SpeedSegment& a, const SpeedSegment& b) { return a.fromMs < b.fromMs; });
    for (const SpeedSegment& segment : speed) {
        const double rate = std::clamp(segment.rate, SpeedSegment::minimumRate, SpeedSegment::maximumRate);
        const double from = std::max(trimStart, segment.fromMs);
        const double to = std::min(trimEnd, segment.toMs);
        // A rate below 1 replaces what is there and brings back footage cut by pacing. A rate of 1
        // or more can only raise zones, so a segment at exactly 1 does not slow an idle stretch
        // down.
        zones = rate < 1 ? overrideZones(zones, Reason::manual, from, to, rate)
                         : speedUpZones(zones, Reason::manual, from, to, rate);
    }
    // Removal comes after every override, because overrideZones fills gaps and would bring removed
    // footage back.
    zones = mergeZones(cutRanges(zones, pacing.remove));

    EditTimeline timeline;
    // Must come before the move below, which empties `zones`.
    timeline.segments = segmentsFor(zones);
    timeline.zones = std::move(zones);
    timeline.holdMs = holdMs;
    timeline.pacing = pacing;
    return timeline;
}

// Rebuilds the timeline with other holds and idle lengths until its duration comes near the wanted
// range. Without a range, or when the default build already fits, that build is returned.
EditTimeline EditTimeline::fitted(const std::vector<Beat>& beats, const std::optional<TimeRange>& trim,
                                  const Pacing& pacing, double durationMs,
                                  const std::optional<LengthRange>& length) {
    EditTimeline base = build(beats, trim, pacing, durationMs, defaultHoldMs);
    if (!length)
        return base;
    const double g = base.durationMs() / 1000;
    if (g >= length->lower && g <= length->upper)
        return base;
    const bool tooShort = g < length->lower;
    const double mid = (length->lower + length->upper) / 2;
    // Aims half a second inside the violated limit, or at the middle of a narrow range. For 20-30
    // s, a short video aims at 20.5 s and a long one at 29.5 s.
    const double target =
        (tooShort ? std::min(mid, length->lower + 0.5) : std::max(mid, length->upper - 0.5)) * 1000;

    const auto make = [&](double hold, double idleOut) {
        Pacing p = pacing;
        p.idleOutMs = idleOut;
        return build(beats, trim, p, durationMs, hold);
    };
    const auto isShort = [&](const EditTimeline& t) { return t.durationMs() < target; };
    // Bisection on [lo, hi]; a short candidate moves lo up, any other moves hi down.
    const auto search = [&](double lo, double hi, const auto& candidate) {
        for (int round = 0; round < bisectionRounds; ++round) {
            const double middle = (lo + hi) / 2;
            if (isShort(candidate(middle)))
                lo = middle;
            else
                hi = middle;
        }
        return std::pair{lo, hi};
    };
    const double I = pacing.idleOutMs;

    // cutZones takes no idle length, so the hold is the one thing to vary. The side returned leans
    // into the range: `hi` for a video that was too short, `lo` for one too long.
    if (pacing.mode == PacingMode::off) {
        const auto [lo, hi] = search(1200, 6000, [&](double h) { return make(h, I); });
        return make(tooShort ? hi : lo, I);
    }
    // Longer holds are tried first. If even those stay short, the hold is fixed at 6000 and idle
    // stretches may grow up to four times their set length.
    if (tooShort) {
        const double hold = search(2500, 6000, [&](double h) { return make(h, I); }).second;
        EditTimeline result = make(hold, I);
        if (!isShort(result))
            return result;
        const double idle = search(I, 4 * I, [&](double i) { return make(6000, i); }).second;
        return make(6000, idle);
    }
    // Shortening goes in stages: idle time down to 200 at the default hold, then holds down to
    // 1200, and finally gaps cut out entirely with an idle length of 0.
    const double idle = search(200, I, [&](double i) { return make(defaultHoldMs, i); }).first;
    EditTimeline result = make(defaultHoldMs, idle);
    if (!(result.durationMs() > target))
        return result;
    double hold = search(1200, defaultHoldMs, [&](double h) { return make(h, 200); }).first;
    result = make(hold, 200);
    if (!(result.durationMs() > target))
        return result;
    // Last resort: the result is returned even if it still misses the range.
    hold = search(1200, defaultHoldMs, [&](double h) { return make(h, 0); }).first;
    return make(hold, 0);
}

// Joins the parts for one take: document settings, removed ranges, beats, then the length fit.
EditTimeline EditTimeline::forTake(const TakeLog& log, const RenderDocument& document,
                                   const std::optional<LengthRange>& length) {
    Pacing pacing = Pacing::fromDocument(document);
    // Must be set before fitting, so that every candidate is measured with the removed footage
    // already gone.
    pacing.remove = removedRanges(document.remove, log);
    const auto slowMoSteps = document.slowMoSteps.value_or(std::vector<std::int64_t>{});
    const std::set<std::int64_t> slowMo(slowMoSteps.begin(), slowMoSteps.end());
    EditTimeline timeline = fitted(beats(log, slowMo), document.trim, pacing, log.durationMs, length);
    // Applies only when something was removed; a take that is short by itself passes.
    if (!pacing.remove.empty() && (timeline.segments.empty() || timeline.durationMs() < 1000))
        throw badRequest(
            "remove (with trim) leaves less than 1 s of the take: remove fewer steps or ranges.");
    return timeline;
}

}  // namespace clipmoor
