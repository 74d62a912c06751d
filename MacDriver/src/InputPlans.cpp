/*
 * Computes pointer moves, scrolls and drags as plain numbers, without sending any input. All three
 * are eased by the same smoothstep curve, so they start and end slowly. Rounding and easing must
 * not change where a gesture ends, so the last point or tick is taken from the requested target
 * rather than from the curve.
 */
#include "MacDriver/InputPlans.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace clipmoor {
namespace {

// Maps 0 to 0, 0.5 to 0.5 and 1 to 1 with zero slope at both ends. It does not clamp, so callers
// pass t within 0 to 1.
double smoothstep(double t) {
    return t * t * (3 - 2 * t);
}

}  // namespace

double PointerPath::distance() const {
    return std::hypot(to.x - from.x, to.y - from.y);
}

double PointerPath::duration() const {
    // Seconds: 400 pixels take 0.48, anything up to 40 pixels takes 0.3 and anything from 840
    // pixels takes 0.7.
    return std::clamp(distance() / 2000 + 0.28, 0.3, 0.7);
}

Point PointerPath::point(double t) const {
    t = std::clamp(t, 0.0, 1.0);
    if (t >= 1)
        return to;
    const double e = smoothstep(t);
    const double d = distance();
    const Point base{from.x + (to.x - from.x) * e, from.y + (to.y - from.y) * e};
    // Sideways bow of the path: zero at both ends, largest halfway, at 6% of the distance and at
    // most 40 pixels. From (0,0) to (400,0) at t 0.5 the offset is 24, which gives the point
    // (200,24).
    const double offset = 4 * e * (1 - e) * std::min(0.06 * d, 40.0);
    // Keeps the division below defined when both ends are the same point.
    const double length = std::max(d, 1.0);
    return Point{base.x - offset * (to.y - from.y) / length, base.y + offset * (to.x - from.x) / length};
}

ScrollPlan::ScrollPlan(std::int32_t dx, std::int32_t dy) {
    // 64-bit so that the magnitude of INT32_MIN does not overflow.
    const std::int64_t m = std::max(std::llabs(dx), std::llabs(dy));
    // A scroll shorter than two clicks goes out as one tick; longer ones get 2 to 18.
    const std::int64_t count =
        m < 2 * ScrollPixelsPerClick ? 1 : std::min<std::int64_t>(m / ScrollPixelsPerClick, 18);
    std::int32_t previousX = 0, previousY = 0;
    for (std::int64_t i = 1; i <= count; ++i) {
        std::int32_t x = dx, y = dy;
        // The last tick uses dx and dy themselves, so the ticks add up exactly. With count 3 and
        // dy 300 the running positions are 78, 222 and 300, which gives ticks of 78, 144 and 78.
        if (i < count) {
            const double s = smoothstep(static_cast<double>(i) / static_cast<double>(count));
            x = static_cast<std::int32_t>(std::round(s * dx));
            y = static_cast<std::int32_t>(std::round(s * dy));
        }
        const Tick tick{x - previousX, y - previousY};
        // Ticks that round to no movement are left out, so a scroll of 0,0 leaves the plan empty.
        if (tick.dx != 0 || tick.dy != 0)
            ticks.push_back(tick);
        previousX = x;
        previousY = y;
    }
}

// Converts the pixel ticks to wheel clicks, one entry per tick, some of which may be 0,0. Rounding
// the running total instead of each tick keeps small ticks from being lost: if 300 pixels make 3
// clicks, ticks of 78, 144 and 78 give 1, 1 and 1.
std::vector<ScrollPlan::Tick> ScrollPlan::wheelClicks() const {
    std::int64_t totalX = 0, totalY = 0;
    for (const Tick& tick : ticks) {
        totalX += tick.dx;
        totalY += tick.dy;
    }
    const auto clicksFor = [](std::int64_t pixels) -> std::int64_t {
        if (pixels == 0)
            return 0;
        const auto clicks = std::llround(static_cast<double>(pixels) / ScrollPixelsPerClick);
        // A scroll too short to round to a click still gives one in its direction.
        return clicks != 0 ? clicks : (pixels > 0 ? 1 : -1);
    };
    const std::int64_t clicksX = clicksFor(totalX), clicksY = clicksFor(totalY);
    // The clicks due once the pixels so far are done, rounded; the last tick brings the full count.
    const auto due = [](std::int64_t pixelsSoFar, std::int64_t pixels, std::int64_t clicks) -> std::int64_t {
        return pixels == 0 ? 0
                           : std::llround(static_cast<double>(pixelsSoFar) / static_cast<double>(pixels) *
                                          static_cast<double>(clicks));
    };
    std::vector<Tick> result;
    std::int64_t soFarX = 0, soFarY = 0, sentX = 0, sentY = 0;
    for (const Tick& tick : ticks) {
        soFarX += tick.dx;
        soFarY += tick.dy;
        const std::int64_t x = due(soFarX, totalX, clicksX), y = due(soFarY, totalY, clicksY);
        result.push_back({static_cast<std::int32_t>(x - sentX), static_cast<std::int32_t>(y - sentY)});
        sentX = x;
        sentY = y;
    }
    return result;
}

DragPlan::DragPlan(Point from, Point to, double duration) {
    // A NaN duration counts as none; an absurd one is held to a minute so the plan stays small.
    const double seconds = std::isfinite(duration) ? std::clamp(duration, 0.0, 60.0) : 0.0;
    // About 60 moves a second, and at least two so that even an instant drag passes through a
    // midpoint. Half a second gives 30 moves of 1/60 second each.
    const int n = std::max(2, static_cast<int>(60 * seconds));
    const double pause = seconds / n;
    steps.push_back({StepType::mouseMoved, from, 0.05});
    steps.push_back({StepType::leftMouseDown, from, 0.05});
    for (int k = 1; k <= n; ++k) {
        const double e = smoothstep(static_cast<double>(k) / n);
        const Point point = k == n ? to : Point{from.x + (to.x - from.x) * e, from.y + (to.y - from.y) * e};
        steps.push_back({StepType::leftMouseDragged, point, k == n ? 0.05 : pause});
    }
    steps.push_back({StepType::leftMouseUp, to, 0});
}

}  // namespace clipmoor
