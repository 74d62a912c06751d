/*
 * Turns a take's events into the touches and pointer keys of the cut, and finds where the pointer
 * is at a given output time. The planning functions map each event to output time, skip those for
 * which the timeline gives none, and normalise positions to fractions of the frame. pointerAt
 * reads their results: with a recorded path it goes back to raw time and looks up the samples, and
 * without one it acts out a motion between the keys.
 */
#include "RenderCore/PlanMarks.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "RenderCore/EditTimeline.h"

namespace clipmoor {
namespace {

// How long a click shows as pressed, and how long the pointer takes to reach the next key.
constexpr double pressMs = 220;
constexpr double travelMs = 650;
// A recorded pointer glides to its next sample during this last stretch (about two frames at 60 fps).
constexpr double glideMs = 33.4;
// How far into a text field the pointer rests when typing.
constexpr double fieldInsetPoints = 40;

Point lerp(Point a, Point b, double u) {
    return Point{a.x + u * (b.x - a.x), a.y + u * (b.y - a.y)};
}

// Works on normalised points, and the frame's edges count as inside.
bool insideFrame(Point p) {
    return p.x >= 0 && p.x <= 1 && p.y >= 0 && p.y <= 1;
}

}  // namespace

// Taps count for both kinds of target, strokes for iOS alone, and an event without the positions
// it needs is skipped. Touches keep the order of the log.
std::vector<RenderTouch> planTouches(const TakeLog& log, const EditTimeline& timeline,
                                     const RenderNormalizer& normalize, TargetKind kind) {
    std::vector<RenderTouch> touches;
    for (const auto& event : log.events) {
        const bool tap = event.kind == TakeEvent::Kind::tap && event.point;
        // A Mac take's swipes and scrolls are wheel or trackpad moves, not touches.
        const bool stroke = (event.kind == TakeEvent::Kind::swipe || event.kind == TakeEvent::Kind::scroll) &&
                            kind == TargetKind::ios && event.from && event.to;
        if (!tap && !stroke)
            continue;
        const auto out = timeline.keptOutMs(event.tMs);
        if (!out)
            continue;
        if (tap) {
            const Point p = normalize.point(*event.point);
            // A tap is stored as a touch that starts and ends at the same point.
            touches.push_back(RenderTouch{*out, p, p, RenderTouch::tapMs});
        } else {
            touches.push_back(RenderTouch{*out, normalize.point(*event.from), normalize.point(*event.to),
                                          RenderTouch::swipeMs});
        }
    }
    return touches;
}

// Keys keep the order of the log. The acted pointer in pointerAt stops at the first key still to
// come, so it relies on the events being in time order.
std::vector<CursorKey> planCursorKeys(const TakeLog& log, const EditTimeline& timeline,
                                      const RenderNormalizer& normalize) {
    std::vector<CursorKey> keys;
    for (const auto& event : log.events) {
        if (event.kind != TakeEvent::Kind::tap && event.kind != TakeEvent::Kind::type)
            continue;
        const auto out = timeline.keptOutMs(event.tMs);
        if (!out)
            continue;
        std::optional<Point> position = event.point;
        if (!position && event.rect) {
            const Rect& r = *event.rect;
            // Rests 40 points in from the left edge, at mid height, but not past the right edge: a
            // field at x 100 gives 140 when 300 wide and 125 when 25 wide. This is worked out
            // before normalising, while the units are still points.
            position = Point{r.x + std::min(fieldInsetPoints, r.width), r.y + r.height / 2};
        }
        if (!position)
            continue;
        keys.push_back(CursorKey{*out, normalize.point(*position), event.kind == TakeEvent::Kind::tap});
    }
    return keys;
}

// Needs samples sorted by time. Before the first sample and after the last, the nearest one's
// point holds.
std::optional<Point> pointerPosition(const std::vector<PointerSample>& path, double rawMs) {
    if (path.empty())
        return std::nullopt;
    if (rawMs <= path.front().tMs)
        return path.front().point;
    if (rawMs >= path.back().tMs)
        return path.back().point;
    std::size_t lo = 0;
    std::size_t hi = path.size() - 1;
    // The early returns above ensure that rawMs lies strictly between the first and last samples.
    // The search keeps path[lo].tMs <= rawMs < path[hi].tMs until the two are neighbours.
    while (hi - lo > 1) {
        const std::size_t mid = (lo + hi) / 2;
        if (rawMs < path[mid].tMs)
            hi = mid;
        else
            lo = mid;
    }
    const PointerSample& a = path[lo];
    const PointerSample& b = path[hi];
    // With samples at 1000 and 1200 ms the pointer stays on the first until 1166.6 and is halfway
    // at 1183.3. Samples closer together than glideMs glide across their whole gap.
    const double start = std::max(a.tMs, b.tMs - glideMs);
    if (rawMs > start)
        return lerp(a.point, b.point, (rawMs - start) / std::max(1.0, b.tMs - start));
    return a.point;
}

std::optional<PointerAt> pointerAt(double outMs, const std::vector<PointerSample>& path,
                                   const std::vector<CursorKey>& keys, const EditTimeline& timeline) {
    const double t = outMs;
    if (!path.empty()) {
        // The path is in raw time but the keys are in output time, so t is mapped back for this
        // lookup and compared directly with the keys below. A pointer recorded outside the frame
        // gives no result.
        const auto p = pointerPosition(path, timeline.rawMs(t));
        if (!p || !insideFrame(*p))
            return std::nullopt;
        double press = 0;
        // When clicks overlap the strongest press wins. A click 55 ms ago gives 1 - 55 / 220 =
        // 0.75.
        for (const auto& key : keys) {
            const double since = t - key.tMs;
            if (key.click && since >= 0 && since < pressMs)
                press = std::max(press, 1 - since / pressMs);
        }
        return PointerAt{*p, press};
    }
    if (keys.empty())
        return std::nullopt;

    // Without a recording the pointer is acted: it enters from below right of the first key and glides
    // from key to key, eased, arriving as each happens.
    Point previous{std::min(0.95, keys.front().point.x + 0.18), std::min(0.95, keys.front().point.y + 0.22)};
    // Minus infinity lets the first key have its full travel time, as no earlier key can shorten
    // it.
    double previousMs = -std::numeric_limits<double>::infinity();
    for (const auto& key : keys) {
        if (key.tMs > t) {
            // The glide takes travelMs at most, and less when the keys are close. For keys at 1000
            // and 3000 ms it starts at 2350; for keys at 1000 and 1400 it starts at 1000.
            const double a = std::max(previousMs, key.tMs - travelMs);
            if (t > a) {
                const double u = (t - a) / std::max(1.0, key.tMs - a);
                return PointerAt{lerp(previous, key.point, u * u * (3 - 2 * u)), 0};
            }
            return PointerAt{previous, 0};
        }
        if (key.click && t - key.tMs < pressMs)
            return PointerAt{key.point, 1 - (t - key.tMs) / pressMs};
        previous = key.point;
        previousMs = key.tMs;
    }
    return PointerAt{keys.back().point, 0};
}

}  // namespace clipmoor
