// The mechanism of the time map: lookups, zone operations, segments with eased ramps and the
// document's removed ranges.

#include "RenderCore/EditTimeline.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

#include "DemoCore/errors/BadRequest.h"
#include "DemoCore/errors/ToolError.h"
#include "Text.h"

namespace clipmoor {

namespace {

// Serves as two limits: a zone must be longer than this to survive, and two zones whose ends lie
// closer than this count as touching.
constexpr double keptZoneMs = 0.5;
// Floors that keep empty or near-empty pieces out of the segment list and keep the rate divisions
// away from zero.
constexpr double minimumRawMs = 1e-6;
constexpr double minimumOutMs = 1e-9;
constexpr double frameMs = 16.666666666666668;
// Composite Simpson weights for eight intervals. They add up to 24, which is why the sums below
// are divided by 24: at a constant rate of 1 the result is exactly the raw length.
constexpr std::array<double, 9> simpsonWeights{1, 4, 2, 4, 2, 4, 2, 4, 1};

// The absolute value lets a tiny overlap pass as well as a tiny gap, so rounding in zone edges
// does not turn a joint into a cut.
bool contiguous(const RateZone& previous, const RateZone& next) {
    return std::abs(next.rawStartMs - previous.rawEndMs) < keptZoneMs;
}

bool kept(const RateZone& zone) {
    return zone.rawEndMs - zone.rawStartMs > keptZoneMs;
}

// Raw milliseconds played per output millisecond: 2000 raw over 500 output gives rate 4.
double ratio(double rawLength, double outLength) {
    return rawLength / std::max(minimumOutMs, outLength);
}

// A speed ramp from one rate to another, smoothstepped in log space: rate(u) = exp(ln from + (ln to -
// ln from) s(u)) with s(u) = (3 - 2u) u^2. The logarithms are taken once per ramp; each evaluation is one
// exponential, the ramp being evaluated for every piece of every candidate cut of a length fit.
struct Ramp {
    double lnFrom = 0;
    double span = 0;

    // Both rates must be above zero, since their logarithms are taken here.
    Ramp(double from, double to) : lnFrom(std::log(from)), span(std::log(to) - std::log(from)) {}

    double inverseRate(double u) const {
        // Rounding may push the last grid point slightly past 1, where the smoothstep would start
        // to turn back.
        u = std::clamp(u, 0.0, 1.0);
        const double s = (3 - 2 * u) * u * u;
        return std::exp(-(lnFrom + span * s));
    }

    // Output length of the raw stretch from u0 over du of a ramp `rawLength` long (Simpson's rule on
    // 1/rate over nine points).
    double outLength(double rawLength, double u0, double du) const {
        double sum = 0;
        for (std::size_t k = 0; k < simpsonWeights.size(); ++k)
            sum += simpsonWeights[k] * inverseRate(u0 + du * static_cast<double>(k) / 8);
        return rawLength * du * sum / 24;
    }
};

// Length in raw ms of the ramp that `zone` gives up at its border with `neighbour`. The faster
// side owns the ramp, so asking from both sides of one border yields at most one ramp. A null
// neighbour means a cut or an end of the timeline, where the speed changes without easing.
double rampLength(const RateZone& zone, const RateZone* neighbour) {
    // An intro zone gets its rate from an exact output length, which a ramp at its border would
    // change.
    if (neighbour == nullptr || zone.reason == RateZone::Reason::intro ||
        neighbour->reason == RateZone::Reason::intro)
        return 0;
    // Rates within 2% of each other, or a slower `zone`, need no ramp on this side.
    if (!(zone.rate / neighbour->rate > 1.02))
        return 0;
    const double length = zone.rawEndMs - zone.rawStartMs;
    // The 45% cap leaves at least a tenth of the zone at its own rate when both ends ramp. A 1000
    // ms zone at rate 4 beside rate 1 would like 320 * 2 = 640 ms and gets 450.
    const double h = std::min(0.45 * length, 320 * std::sqrt(zone.rate * neighbour->rate));
    return h > 1 ? h : 0;
}

// `cursor` is the running output position shared by all pieces of a timeline. A piece that is too
// small leaves it where it is, so output times stay gapless even when some raw time is skipped.
void appendPiece(std::vector<EditTimeline::Segment>& out, double& cursor, double rawStart, double rawEnd,
                 double outLength) {
    if (rawEnd - rawStart <= minimumRawMs || !(outLength > minimumOutMs))
        return;
    out.push_back({rawStart, rawEnd, cursor, cursor + outLength});
    cursor += outLength;
}

// `from` and `to` follow raw time, not speed: a ramp at a zone's end passes the zone's own rate
// first. The ramp becomes a run of short constant-rate segments, which lets the lookups treat it
// like any other segment.
void appendRamp(std::vector<EditTimeline::Segment>& out, double& cursor, double rawStart, double length,
                double from, double to) {
    const Ramp ramp(from, to);
    const double total = ramp.outLength(length, 0, 1);
    // At least four pieces, otherwise about one per `frameMs` of output: a ramp lasting 90 ms
    // gives 90 / 16.67 = 5.4, so 6 pieces.
    const double pieces = std::max(4.0, std::ceil(total / frameMs));
    const auto n = static_cast<std::int64_t>(pieces);
    const double du = 1 / pieces;
    // The nine Simpson points of a piece lie on a grid of step du / 8, and the exponent of 1/rate is a
    // cubic in u: its value is exact at the piece's first point and carried to the next eight by
    // multiplying with the exponentials of its finite differences (three exponentials a piece, not nine).
    const double h = du / 8;
    const double b = ramp.span;
    // The third difference of s(u) is the constant -12h^3, so this factor is the same for every
    // piece and can stay outside the loop.
    const double third = std::exp(12 * b * h * h * h);
    for (std::int64_t j = 0; j < n; ++j) {
        const double u = static_cast<double>(j) / pieces;
        double value = ramp.inverseRate(u);
        // exp(-span * (s(u + h) - s(u))), the factor from the first grid point to the second.
        // `second` is the factor by which this factor itself changes.
        double first =
            std::exp(-b * (3 * (2 * u * h + h * h) - 2 * (3 * u * u * h + 3 * u * h * h + h * h * h)));
        double second = std::exp(-b * (6 * h * h - 12 * u * h * h - 12 * h * h * h));
        double sum = 0;
        for (std::size_t k = 0; k < simpsonWeights.size(); ++k) {
            sum += simpsonWeights[k] * value;
            // The order matters: `value` must take the old `first`, and `first` the old `second`,
            // before those advance to the next point.
            value *= first;
            first *= second;
            second *= third;
        }
        const double a = rawStart + length * static_cast<double>(j) / pieces;
        // The next piece computes its start with this same expression, so neighbours share an
        // identical edge. The last piece takes the ramp's end directly, so rounding cannot leave a
        // sliver before the middle of the zone.
        const double end =
            j + 1 == n ? rawStart + length : rawStart + length * static_cast<double>(j + 1) / pieces;
        appendPiece(out, cursor, a, end, length * du * sum / 24);
    }
}

// Drops zones of half a millisecond or less, including inverted ones, and restores raw order for
// callers that append pieces out of sequence.
std::vector<RateZone> sortedKept(std::vector<RateZone> zones) {
    std::erase_if(zones, [](const RateZone& z) { return !kept(z); });
    std::stable_sort(zones.begin(), zones.end(),
                     [](const RateZone& a, const RateZone& b) { return a.rawStartMs < b.rawStartMs; });
    return zones;
}

}  // namespace

// --- Lookups ---

std::optional<double> EditTimeline::outMs(double raw) const {
    // Past the last segment there is no output time. Before the first one there is: the result is
    // then the first segment's start.
    if (segments.empty() || std::isnan(raw) || raw > segments.back().rawEndMs)
        return std::nullopt;
    // Finds the first segment ending at or after `raw`. The check above guarantees there is one,
    // so dereferencing needs no end test.
    const auto it = std::lower_bound(segments.begin(), segments.end(), raw,
                                     [](const Segment& s, double t) { return s.rawEndMs < t; });
    const Segment& s = *it;
    // With raw 0-1000 shown at 0-1000 and raw 3000-5000 at 1000-2000, raw 4000 gives 1000 + 1000 /
    // 2 = 1500. Raw 2000 lies in the cut and falls through to 1000, where the next segment starts.
    if (raw > s.rawStartMs)
        return s.outStartMs + (raw - s.rawStartMs) / ((s.rawEndMs - s.rawStartMs) /
                                                      std::max(minimumOutMs, s.outEndMs - s.outStartMs));
    return s.outStartMs;
}

bool EditTimeline::isRemoved(double raw) const {
    const auto& removed = pacing.remove;
    // The last range starting at or before raw is the only candidate: the list is ascending and disjoint.
    auto it = std::upper_bound(removed.begin(), removed.end(), raw,
                               [](double t, const TimeRange& r) { return t < r.startMs; });
    if (it == removed.begin())
        return false;
    --it;
    // Half-open: the end of a range already belongs to the footage that follows.
    return it->startMs <= raw && raw < it->endMs;
}

// Stricter than outMs: time ahead of the first segment or inside a removed range has no result.
// Time cut by pacing alone still maps to the start of the next segment.
std::optional<double> EditTimeline::visibleOutMs(double raw) const {
    if (segments.empty() || !(raw >= segments.front().rawStartMs) || isRemoved(raw))
        return std::nullopt;
    return outMs(raw);
}

// Inverse of outMs. Without segments the time passes through unchanged, and past the end it stays
// at the last raw time.
double EditTimeline::rawMs(double out) const {
    if (segments.empty())
        return out;
    // At an output time where two segments meet, upper_bound picks the later one, so a cut
    // resolves to the raw time after it.
    const auto it = std::upper_bound(segments.begin(), segments.end(), out,
                                     [](double t, const Segment& s) { return t < s.outEndMs; });
    if (it == segments.end())
        return segments.back().rawEndMs;
    return it->rawStartMs + ratio(it->rawEndMs - it->rawStartMs, it->outEndMs - it->outStartMs) *
                                std::max(0.0, out - it->outStartMs);
}

// Gives the average rate of the segment under `out`, so a ramp reads as small steps. An empty
// timeline, or a time at or past its end, reads as normal speed.
double EditTimeline::rate(double out) const {
    if (segments.empty() || !(out < segments.back().outEndMs))
        return 1;
    const auto it = std::upper_bound(segments.begin(), segments.end(), out,
                                     [](double t, const Segment& s) { return t < s.outEndMs; });
    return ratio(it->rawEndMs - it->rawStartMs, it->outEndMs - it->outStartMs);
}

// Counts jumps between neighbouring zones, whether pacing or a removed range caused them. Footage
// missing before the first zone or after the last is not counted.
std::int64_t EditTimeline::cutCount() const {
    std::int64_t count = 0;
    for (std::size_t i = 1; i < zones.size(); ++i)
        if (!(std::abs(zones[i].rawStartMs - zones[i - 1].rawEndMs) < keptZoneMs))
            ++count;
    return count;
}

std::vector<double> EditTimeline::removalCutsOutMs() const {
    std::vector<double> cuts;
    if (segments.empty())
        return cuts;
    for (const TimeRange& r : pacing.remove)
        if (r.endMs > segments.front().rawStartMs && r.endMs <= segments.back().rawEndMs)
            if (const auto out = outMs(r.endMs))
                cuts.push_back(*out);
    return cuts;
}

// --- Segments ---

std::vector<EditTimeline::Segment> EditTimeline::segmentsFor(const std::vector<RateZone>& zones) {
    // Zones must come in ascending raw order. Each is laid out as incoming ramp, constant middle,
    // outgoing ramp, with one output cursor running through them all.
    std::vector<Segment> out;
    double cursor = 0;
    for (std::size_t i = 0; i < zones.size(); ++i) {
        const RateZone& z = zones[i];
        // Neighbours across a cut are passed as null, which suppresses the ramp there.
        const RateZone* incoming = i > 0 && contiguous(zones[i - 1], z) ? &zones[i - 1] : nullptr;
        const RateZone* outgoing =
            i + 1 < zones.size() && contiguous(z, zones[i + 1]) ? &zones[i + 1] : nullptr;
        const double h = rampLength(z, incoming);
        const double o = rampLength(z, outgoing);
        if (h > 0)
            appendRamp(out, cursor, z.rawStartMs, h, incoming->rate, z.rate);
        const double middleStart = z.rawStartMs + h;
        const double middleEnd = z.rawEndMs - o;
        // In a 1000 ms zone at rate 4 between two zones at rate 1, the ramps take 450 ms each and
        // the remaining 100 raw ms last 25 ms here.
        appendPiece(out, cursor, middleStart, middleEnd, (middleEnd - middleStart) / z.rate);
        if (o > 0)
            appendRamp(out, cursor, z.rawEndMs - o, o, z.rate, outgoing->rate);
    }
    return out;
}

// --- Zone operations ---

std::vector<RateZone> EditTimeline::clipZones(const std::vector<RateZone>& zones, double fromMs,
                                              double toMs) {
    std::vector<RateZone> out;
    for (const RateZone& z : zones) {
        // A zone wholly outside the window gets an end before its start, and kept() drops it.
        RateZone c{std::max(fromMs, z.rawStartMs), std::min(toMs, z.rawEndMs), z.rate, z.reason};
        if (kept(c))
            out.push_back(c);
    }
    return out;
}

// The new zone replaces whatever lies in its range and also fills gaps there, so footage that
// pacing had cut comes back. Override 400-600 in a zone 0-1000 and the result is 0-400, 400-600,
// 600-1000.
std::vector<RateZone> EditTimeline::overrideZones(const std::vector<RateZone>& zones, RateZone::Reason reason,
                                                  double fromMs, double toMs, double rate) {
    if (!(toMs - fromMs > keptZoneMs))
        return zones;
    std::vector<RateZone> out;
    for (const RateZone& z : zones) {
        if (z.rawStartMs < fromMs)
            out.push_back({z.rawStartMs, std::min(fromMs, z.rawEndMs), z.rate, z.reason});
        if (z.rawEndMs > toMs)
            out.push_back({std::max(z.rawStartMs, toMs), z.rawEndMs, z.rate, z.reason});
    }
    out.push_back({fromMs, toMs, rate, reason});
    // The new zone was appended last, so sorting is needed to put it in its place.
    return sortedKept(std::move(out));
}

// Raises rates but does not lower them, and works on existing zones alone, so gaps stay cut,
// unlike in overrideZones. Asking for 2 over a zone at 4 leaves it at 4.
std::vector<RateZone> EditTimeline::speedUpZones(const std::vector<RateZone>& zones, RateZone::Reason reason,
                                                 double fromMs, double toMs, double rate) {
    if (!(toMs - fromMs > keptZoneMs))
        return zones;
    std::vector<RateZone> out;
    for (const RateZone& z : zones) {
        if (!(z.rawEndMs > fromMs && z.rawStartMs < toMs)) {
            out.push_back(z);
            continue;
        }
        if (z.rawStartMs < fromMs)
            out.push_back({z.rawStartMs, fromMs, z.rate, z.reason});
        // The reason changes only where the rate does; on a tie the zone keeps its old one.
        const bool faster = z.rate < rate;
        out.push_back({std::max(z.rawStartMs, fromMs), std::min(toMs, z.rawEndMs), std::max(z.rate, rate),
                       faster ? reason : z.reason});
        if (z.rawEndMs > toMs)
            out.push_back({toMs, z.rawEndMs, z.rate, z.reason});
    }
    return sortedKept(std::move(out));
}

std::vector<RateZone> EditTimeline::cutRanges(const std::vector<RateZone>& zones,
                                              const std::vector<TimeRange>& removed) {
    if (removed.empty())
        return zones;
    std::vector<RateZone> out;
    for (const RateZone& z : zones) {
        // Each range cuts what the earlier ranges left of the zone, so one zone may end up in
        // several pieces, still in raw order.
        std::vector<RateZone> pieces{z};
        for (const TimeRange& r : removed) {
            std::vector<RateZone> next;
            for (const RateZone& p : pieces) {
                if (!(r.startMs < p.rawEndMs && p.rawStartMs < r.endMs)) {
                    next.push_back(p);
                    continue;
                }
                // Zone 0-1000 less 200-300 leaves 0-200 and 300-1000. Where the range reaches past
                // an edge, that side comes out empty or inverted and is dropped.
                const RateZone before{p.rawStartMs, r.startMs, p.rate, p.reason};
                const RateZone after{r.endMs, p.rawEndMs, p.rate, p.reason};
                if (kept(before))
                    next.push_back(before);
                if (kept(after))
                    next.push_back(after);
            }
            pieces = std::move(next);
        }
        out.insert(out.end(), pieces.begin(), pieces.end());
    }
    return out;
}

// Joins touching zones of identical rate and reason. This affects more than tidiness: rampLength
// caps a ramp by its zone's length, so a zone left in fragments would get shorter ramps.
std::vector<RateZone> EditTimeline::mergeZones(const std::vector<RateZone>& zones) {
    std::vector<RateZone> out;
    for (const RateZone& z : zones) {
        if (!out.empty() && contiguous(out.back(), z) && out.back().rate == z.rate &&
            out.back().reason == z.reason) {
            out.back().rawEndMs = z.rawEndMs;
            continue;
        }
        out.push_back(z);
    }
    return out;
}

// --- Removed ranges ---

std::vector<TimeRange> EditTimeline::removedRanges(const std::optional<std::vector<RemoveRange>>& remove,
                                                   const TakeLog& log) {
    std::vector<TimeRange> ranges;
    if (!remove)
        return ranges;
    // Points into `log.steps`, which must stay unchanged while this list is in use. The order by
    // time tells where a step's range ends: at the step that follows it in time.
    std::vector<const TakeStep*> ordered;
    ordered.reserve(log.steps.size());
    for (const TakeStep& step : log.steps)
        ordered.push_back(&step);
    std::stable_sort(ordered.begin(), ordered.end(),
                     [](const TakeStep* a, const TakeStep* b) { return a->tMs < b->tMs; });

    for (std::size_t i = 0; i < remove->size(); ++i) {
        const RemoveRange& entry = (*remove)[i];
        // `step` wins when an entry also carries times. It is matched against the step's own
        // index, not its position in the list.
        if (entry.step) {
            const auto found = std::find_if(ordered.begin(), ordered.end(),
                                            [&](const TakeStep* s) { return s->index == *entry.step; });
            if (found == ordered.end())
                throw badRequest(rendertext::printf("remove[%d].step %d: the take has steps 1-%d.", i,
                                                    rendertext::stepNumber(*entry.step), log.steps.size()));
            const auto k = static_cast<std::size_t>(found - ordered.begin());
            // A step owns the time from 300 ms before it to 300 ms before the next; the first
            // starts at 0 and the last runs to the end of the take. With steps at 1000, 4000 and
            // 9000, removing the second takes 3700-8700.
            const double start = k == 0 ? 0 : std::max(0.0, (*found)->tMs - 300);
            double end = k + 1 < ordered.size() ? ordered[k + 1]->tMs - 300 : log.durationMs;
            // First steps at 100 and 200 ms would give an end of -100; it is raised to the start
            // and the empty range is dropped below.
            end = std::max(start, end);
            ranges.push_back({start, end});
        } else if (entry.fromMs && entry.toMs) {
            // Written as negations so that NaN is refused too.
            if (!(*entry.fromMs >= 0) || !(*entry.toMs > *entry.fromMs))
                throw badRequest(rendertext::printf(
                    "remove[%d] %.0f-%.0f ms: from_ms must be 0 or more and to_ms after it.", i,
                    *entry.fromMs, *entry.toMs));
            // A range starting beyond the take ends up inverted here and is skipped when merging.
            ranges.push_back({*entry.fromMs, std::min(log.durationMs, *entry.toMs)});
        } else {
            throw badRequest(rendertext::printf(
                "remove[%d] needs `step` (a step number) or both `from_ms` and `to_ms` (raw take times).",
                i));
        }
    }

    std::stable_sort(ranges.begin(), ranges.end(),
                     [](const TimeRange& a, const TimeRange& b) { return a.startMs < b.startMs; });
    std::vector<TimeRange> merged;
    for (const TimeRange& r : ranges) {
        if (!(r.endMs > r.startMs))
            continue;
        // Touching ranges merge as well, as those of two consecutive steps do. The result is
        // ascending and disjoint, which the binary search in isRemoved depends on.
        if (!merged.empty() && r.startMs <= merged.back().endMs) {
            // The maximum matters when a range lies wholly inside the previous one.
            merged.back().endMs = std::max(merged.back().endMs, r.endMs);
            continue;
        }
        merged.push_back(r);
    }
    return merged;
}

}  // namespace clipmoor
