/*
 * Turns focus events into timed zoom blocks in three passes. Events that are not switched off are
 * sorted and grouped into shots while one rect can still frame them at a useful zoom. Each shot
 * then gets a start that leaves time for the camera to arrive. Finally plan walks the shots in
 * time order and settles each against the block before it: zoom out in between, pan directly, or
 * drop the shot. Screen transitions act as barriers throughout, and must be finite and ascending
 * for the binary searches.
 */
#include "CameraPath/ZoomPlanner.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "CameraPath/CameraTrack.h"

namespace clipmoor {
namespace {

constexpr double zoomTiny = 1e-9;

bool zoomIsFinite(const Rect& r) {
    return std::isfinite(r.x) && std::isfinite(r.y) && std::isfinite(r.width) && std::isfinite(r.height);
}

// A copy fit for planning, or none for an event at no real time or place. Rects and end times that are
// not finite read as absent.
std::optional<FocusEvent> usable(const FocusEvent& event) {
    // Without a real time or point an event can be neither ordered nor framed, so it is dropped
    // whole. A bad rect below only costs the rect, and focusRect then falls back to the point.
    if (!std::isfinite(event.tMs) || !std::isfinite(event.point.x) || !std::isfinite(event.point.y)) {
        return std::nullopt;
    }
    FocusEvent out = event;
    if (out.rect && !zoomIsFinite(*out.rect))
        out.rect.reset();
    if (out.resultRect && !zoomIsFinite(*out.resultRect))
        out.resultRect.reset();
    if (out.endMs && !std::isfinite(*out.endMs))
        out.endMs.reset();
    return out;
}

// NaN has no place in an ordering and would break both the sort and the later binary searches, so
// it is filtered out first.
std::vector<double> finiteSorted(const std::vector<double>& times) {
    std::vector<double> out;
    for (double t : times) {
        if (std::isfinite(t))
            out.push_back(t);
    }
    std::sort(out.begin(), out.end());
    return out;
}

// Transitions sorted ascending.
bool anyTransitionIn(const std::vector<double>& sorted, double from, double to) {
    // Both ends count as inside. An empty range, with from after to, yields false.
    const auto first = std::lower_bound(sorted.begin(), sorted.end(), from);
    return first != sorted.end() && *first <= to;
}

bool isTyping(const FocusEvent& event) {
    return event.kind == FocusEvent::Kind::type;
}
bool isForced(const FocusEvent& event) {
    return event.zoom == ZoomChoice::on;
}

// The result is normalised to the content. Without a usable rect it is a square in canvas units
// around the point: for 1920x1080 content the side is 129.6, which gives a width of 0.0675 and a
// height of 0.12.
Rect focusRect(const FocusEvent& event, const CameraFrame& frame) {
    if (event.rect && event.rect->width > 0 && event.rect->height > 0)
        return *event.rect;
    const double side = 0.12 * std::min(frame.content.width, frame.content.height);
    const double width = side / std::max(frame.content.width, zoomTiny);
    const double height = side / std::max(frame.content.height, zoomTiny);
    return Rect(event.point.x - width / 2, event.point.y - height / 2, width, height);
}

Rect unionOf(const Rect& a, const Rect& b) {
    const double x = std::min(a.x, b.x);
    const double y = std::min(a.y, b.y);
    return Rect(x, y, std::max(a.maxX(), b.maxX()) - x, std::max(a.maxY(), b.maxY()) - y);
}

// Whether the event's result appears outside the window of zoom z around centre c.
bool reveals(const FocusEvent& event, double z, Point c, const CameraFrame& frame) {
    // A screen change replaces what is shown, so its result is not treated as something to zoom
    // out for.
    if (!event.resultRect || event.changesScreen)
        return false;
    const Rect w = frame.window(z, c);
    const Rect& n = *event.resultRect;
    // The result rect is normalised to the content while the window is in canvas units, so it is
    // converted before comparing.
    const Rect r(frame.content.x + n.x * frame.content.width, frame.content.y + n.y * frame.content.height,
                 n.width * frame.content.width, n.height * frame.content.height);
    // Results may stick out by 4% of the shorter canvas side, 43.2 on a 1080 high canvas, and
    // still count as visible.
    const double m = 0.04 * std::min(frame.canvas.width, frame.canvas.height);
    const bool inside =
        r.x >= w.x - m && r.y >= w.y - m && r.maxX() <= w.maxX() + m && r.maxY() <= w.maxY() + m;
    return !inside;
}

// Scans from the highest level down, so 2.06 gives 2.0 and anything under 1.25 gives none.
std::optional<double> ladderLevelAtMost(double z) {
    for (auto it = CameraPath::zoomLevels.rbegin(); it != CameraPath::zoomLevels.rend(); ++it) {
        if (*it <= z)
            return *it;
    }
    return std::nullopt;
}

// Strictly below the bound, unlike ladderLevelAtMost, so a bound equal to a level gives the next
// one down.
std::optional<double> largestLevelBelow(double bound) {
    for (auto it = CameraPath::zoomLevels.rbegin(); it != CameraPath::zoomLevels.rend(); ++it) {
        if (*it < bound)
            return *it;
    }
    return std::nullopt;
}

// The time until which the framing should stay for this event. Typing without an end time counts
// from its start, and a mark with an end time gets no extra hold.
double holdOf(const FocusEvent& event) {
    switch (event.kind) {
        case FocusEvent::Kind::tap:
            return event.tMs + ZoomPlanner::tapHoldMs;
        case FocusEvent::Kind::type:
            return event.endMs.value_or(event.tMs) + ZoomPlanner::typingHoldMs;
        case FocusEvent::Kind::mark:
            return event.endMs ? *event.endMs : event.tMs + ZoomPlanner::tapHoldMs;
    }
    return event.tMs;
}

}  // namespace

bool ZoomPlanner::Shot::forced() const {
    return std::any_of(events.begin(), events.end(), isForced);
}

// Picks the ladder level at which the rect plus padding fills the wanted share of the canvas. A
// 0.2 by 0.2 rect on a full 1920x1080 desktop frame with the standard preset has padding 151.2, so
// the height decides: 0.7 * 1080 / 367.2 is about 2.06, which becomes level 2.0.
std::optional<double> ZoomPlanner::zoom(double width, double height, bool typing, bool forced,
                                        ZoomPreset preset, const CameraFrame& frame) {
    const Rect& content = frame.content;
    const double rw = width * content.width;
    const double rh = height * content.height;
    const double pad = (forced ? 0.07 : 0.14) * std::min(content.width, content.height);
    const double fillFraction = forced ? 0.9 : preset.fill();
    const double want =
        std::min(fillFraction * std::min(frame.canvas.width / (rw + pad), frame.canvas.height / (rh + pad)),
                 frame.maxCanvasScale);
    // So far the value is a scale on the canvas. Dividing by the fit scale makes it relative to
    // the fitted content, which is what the ladder and the preset limits use.
    double z = want / frame.fitScale();
    z = std::min(z, preset.maxZoom(frame.desktop) * (typing ? 0.85 : 1.0));

    // The small tolerance keeps a value that rounding left just under a level from falling to the
    // next one. An unforced rect too large for the lowest level gets no zoom, while a forced one
    // gets the lowest level.
    std::optional<double> level = ladderLevelAtMost(z + zoomTiny);
    if (!level) {
        if (!forced)
            return std::nullopt;
        level = CameraPath::zoomLevels.front();
    }
    if (preset == ZoomPreset::subtle && !forced) {
        // A subtle zoom stays below the default zoom for the same rect (both may be the lowest level).
        const std::optional<double> standard =
            zoom(width, height, typing, false, ZoomPreset::standard, frame);
        // The inner call uses the standard preset, so it cannot recurse again. If the canvas scale
        // limit puts both presets at 1.5, subtle drops to 1.25.
        if (standard && *level >= *standard) {
            level = largestLevelBelow(*standard - zoomTiny).value_or(CameraPath::zoomLevels.front());
        }
    }
    return level;
}

std::vector<ZoomPlanner::Shot> ZoomPlanner::shots(const std::vector<FocusEvent>& events, ZoomPreset preset,
                                                  const CameraFrame& frame,
                                                  const std::vector<double>& transitions) {
    std::vector<FocusEvent> ordered;
    for (const auto& event : events) {
        if (auto kept = usable(event))
            ordered.push_back(*kept);
    }
    // Ties in time are broken by position, so the input order matters only for events equal in
    // both.
    std::stable_sort(ordered.begin(), ordered.end(), [](const FocusEvent& a, const FocusEvent& b) {
        if (a.tMs != b.tMs)
            return a.tMs < b.tMs;
        if (a.point.x != b.point.x)
            return a.point.x < b.point.x;
        return a.point.y < b.point.y;
    });
    const std::vector<double> cuts = finiteSorted(transitions);

    std::vector<Shot> out;
    for (const auto& event : ordered) {
        if (event.zoom == ZoomChoice::off)
            continue;
        const Rect rect = focusRect(event, frame);
        if (!out.empty()) {
            Shot& previous = out.back();
            // This refers into previous.events, as does had below, so neither may be read after
            // the push_back that extends the vector.
            const FocusEvent& last = previous.events.back();
            // The window runs from the latest event in the shot, so a chain of close events can
            // span longer than mergeWindowMs. The range stops 1 ms before the new event, so a
            // transition at its own time does not separate the two.
            const bool mergeable = event.tMs - last.tMs <= mergeWindowMs && !previous.reveals &&
                                   !last.changesScreen && !anyTransitionIn(cuts, last.tMs - 1, event.tMs - 1);
            if (mergeable) {
                const Rect merged = unionOf(previous.rect, rect);
                const auto& had = previous.events;
                const bool typing = isTyping(event) && std::all_of(had.begin(), had.end(), isTyping);
                const bool forced = isForced(event) || previous.forced();
                const auto z = zoom(merged.width, merged.height, typing, forced, preset, frame);
                // Merging must not cost too much zoom. When it would, the event falls through and
                // is tried as a shot of its own.
                if (z && *z >= mergeZoomRatio * previous.zoom - zoomTiny) {
                    previous.events.push_back(event);
                    previous.rect = merged;
                    previous.zoom = *z;
                    previous.reveals = reveals(event, *z, merged.center(), frame);
                    continue;
                }
            }
        }
        const auto z = zoom(rect.width, rect.height, isTyping(event), isForced(event), preset, frame);
        // A dropped event leaves the last shot as it was, so a later event can still merge with
        // that one.
        if (!z)
            continue;
        out.push_back(Shot{{event}, rect, *z, reveals(event, *z, rect.center(), frame)});
    }
    return out;
}

double ZoomPlanner::startMs(const Shot& shot, const std::vector<double>& transitions, double moveInMs) {
    const FocusEvent& first = shot.events.front();
    // In a merged shot the reveal belongs to the last event, so it must not change the lead before
    // the first.
    const bool revealLike = first.changesScreen || (shot.events.size() == 1 && shot.reveals);
    double lead = leadMs;
    if (isTyping(first)) {
        lead = typingLeadMs;
    } else if (revealLike) {
        lead = shot.forced() ? forcedRevealLeadMs : revealLeadMs;
    }
    // The block starts when the camera has arrived, so the start can't be earlier than the length
    // of the move in.
    double start = std::max(first.tMs - lead, moveInMs);
    std::optional<double> latest;
    for (double t : transitions) {
        if (t < first.tMs - 1 && (!latest || t > *latest))
            latest = t;
    }
    // The move in may begin only settleMs after the latest earlier transition, even if that puts
    // the start after the first event.
    if (latest)
        start = std::max(start, *latest + settleMs + moveInMs);
    return start;
}

std::vector<ZoomBlock> ZoomPlanner::plan(const std::vector<FocusEvent>& events, ZoomPreset preset,
                                         const CameraFrame& frame, const std::vector<double>& transitions,
                                         double durationMs) {
    if (preset == ZoomPreset::off || std::isnan(durationMs))
        return {};
    const std::vector<double> cuts = finiteSorted(transitions);
    const std::vector<Shot> planned = shots(events, preset, frame, cuts);
    if (planned.empty())
        return {};

    const CameraState identity = CameraState::identity();
    // Zoom-outs have to be finished by this time.
    const double limit = durationMs - endMarginMs;
    double previousLast = -std::numeric_limits<double>::infinity();
    bool pending = false;
    std::vector<ZoomBlock> blocks;
    for (const auto& shot : planned) {
        const FocusEvent& first = shot.events.front();
        const FocusEvent& last = shot.events.back();
        const bool forced = shot.forced();

        // The centre is read back from the window after the frame has limited it, so near an edge
        // it can differ from the centre of the rect.
        const Point center = frame.contentCenter(frame.window(shot.zoom, shot.rect.center()));
        const CameraState framing = frame.state(shot.zoom, center);
        const double moveIn = CameraTrack::moveDuration(preset, identity, framing);
        const double moveOut = CameraTrack::moveDuration(preset, framing, identity);
        double start = startMs(shot, cuts, moveIn);

        if (!blocks.empty()) {
            ZoomBlock& previous = blocks.back();
            const CameraState previousState = frame.state(previous.scale, previous.center);
            const double previousOut = CameraTrack::moveDuration(preset, previousState, identity);
            // The previous block may only be moved to an end that keeps it a real block and leaves its
            // zoom-out before the end margin.
            auto endFits = [&](double end) {
                return end >= previous.startMs + revealPauseMs && end <= limit - previousOut;
            };
            // The screen changed between the two shots, so the camera returns to full view first.
            // With a previous end of 5000 and both moves at 981.23 ms, the start is at least
            // 6962.46.
            if (anyTransitionIn(cuts, previousLast - 1, first.tMs - 1)) {
                start =
                    std::max(start, previous.endMs + previousOut + (pending ? revealPauseMs : 0) + moveIn);
            } else if (pending) {
                // The previous result lies outside its window, so full view is held for a pause
                // before zooming in again.
                start = std::max(start, previous.endMs + previousOut + revealPauseMs + moveIn);
            } else if (start - previous.endMs - previousOut - moveIn >= idleGapMs) {
                // Room to zoom out, linger and zoom in again.
            } else {
                const double direct = CameraTrack::moveDuration(preset, previousState, framing);
                const double travelStart = start - direct;
                // Pan directly, with the previous block ending as the pan begins: a start of 6000
                // and a pan of 800 ms give an end of 5200. This can shorten or lengthen that
                // block.
                if (travelStart >= previousLast + minimumHoldAfterMs && endFits(travelStart)) {
                    previous.endMs = travelStart;
                } else if (forced) {
                    // A forced shot cuts the previous block to its earliest allowed end and
                    // arrives later if the pan needs it. An unforced shot is dropped instead.
                    const double shortened =
                        std::max(previousLast + minimumHoldAfterMs, previous.startMs + revealPauseMs);
                    if (!endFits(shortened))
                        continue;
                    previous.endMs = shortened;
                    start = std::max(start, shortened + direct);
                } else {
                    continue;
                }
            }
        }

        double end;
        if (last.changesScreen || shot.reveals) {
            // The tail is short so that the new screen or the result is soon seen in full view.
            end = last.tMs + changeTailMs;
        } else {
            end = start + minimumBlockHoldMs;
            for (const auto& event : shot.events)
                end = std::max(end, holdOf(event));
        }
        // The zoom-out should be over when the next transition comes: one at 9000 with a 981.23 ms
        // move caps the end at 8018.77.
        const auto next = std::upper_bound(cuts.begin(), cuts.end(), last.tMs + 1);
        if (next != cuts.end())
            end = std::min(end, *next - moveOut);
        // The order matters: this minimum may override the transition cap above, but the end
        // margin below still wins over it.
        if (forced)
            end = std::max(end, start + revealPauseMs);
        end = std::min(end, limit - moveOut);

        // The caps can leave the end before the start, so the length may be negative here.
        const double length = end - start;
        // An unforced block must be long enough, and a low zoom has to last longer still to be
        // worth the movement.
        const bool keep =
            forced ? length >= minimumHoldAfterMs
                   : length >= minimumBlockMs && (shot.zoom >= shortZoomMinimum || length >= longBlockMs);
        if (!keep)
            continue;
        blocks.push_back(ZoomBlock{start, end, shot.zoom, center, true, first.step});
        // Updated only for kept blocks, so the next shot is always compared with the last block
        // really planned.
        pending = shot.reveals;
        previousLast = last.tMs;
    }
    return blocks;
}

}  // namespace clipmoor
