/*
 * Decides the zoom blocks of a cut and gives them in both output time and raw time. Zooms listed
 * in the document take precedence and are only mapped onto the cut. Otherwise planFocusEvents
 * turns the log into focus events, in output time and with normalised positions, and ZoomPlanner
 * chooses blocks from those. Marks judged to come from the iOS keyboard are left out on the way,
 * and swipes count only where their step turns zoom on.
 */
#include "RenderCore/PlanZooms.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "CameraPath/ZoomPlanner.h"
#include "DemoCore/text/UnicodeText.h"

namespace clipmoor {

namespace {

// A share of the frame's height, so it is compared with a normalised y.
constexpr double keyboardArea = 0.54;
constexpr double keyboardEdgeMs = 900;
constexpr double screenChangeMs = 100;
constexpr double typingDefaultMs = 1500;
constexpr double charactersPerHeight = 0.55;
constexpr double textPadding = 2;
constexpr double absentTextFactor = 8.6;
constexpr double minimumTypedWidth = 0.3;
constexpr double minimumSwipeSide = 1;

// Gives the centre of swipeBox for the same two points, minimum side included, so a swipe's point
// and its box agree. From (100, 300) to (300, 300) it is (200, 300.5).
Point swipeMidpoint(Point from, Point to) {
    return Point{std::min(from.x, to.x) + std::max(std::abs(to.x - from.x), minimumSwipeSide) * 0.5,
                 std::min(from.y, to.y) + std::max(std::abs(to.y - from.y), minimumSwipeSide) * 0.5};
}

// The minimum side keeps a straight or motionless swipe from giving a box without area.
Rect swipeBox(Point from, Point to) {
    return Rect{std::min(from.x, to.x), std::min(from.y, to.y),
                std::max(std::abs(to.x - from.x), minimumSwipeSide),
                std::max(std::abs(to.y - from.y), minimumSwipeSide)};
}

}  // namespace

// Holds only for marks of imported iOS takes that have both a box and keyboard intervals; if one
// of these is absent, the mark counts as an ordinary one.
bool isKeyboardMark(const TakeEvent& event, const TakeLog& log, const RenderNormalizer& normalize) {
    if (event.kind != TakeEvent::Kind::mark || !log.importedFrom || log.target.kind != TargetKind::ios ||
        !event.rect || !log.keyboard || log.keyboard->empty())
        return false;
    // Compares the top edge of the box, so a mark that starts higher up and merely reaches down
    // into the keyboard's area is kept.
    if (!(normalize.rect(*event.rect).y >= keyboardArea))
        return false;
    // Only the moments when the keyboard comes or goes matter. With an interval from 5000 to 9000
    // ms, a mark at 5800 matches, while one at 7000 does not.
    return std::any_of(log.keyboard->begin(), log.keyboard->end(), [&](const TimeRange& r) {
        return std::abs(event.tMs - r.startMs) < keyboardEdgeMs ||
               std::abs(event.tMs - r.endMs) < keyboardEdgeMs;
    });
}

std::vector<FocusEvent> planFocusEvents(const TakeLog& log, const EditTimeline& timeline,
                                        const ResultRects& resultRects, const RenderNormalizer& normalize) {
    // Holds pointers into log.events, which stay valid because the log is not changed here. The
    // step map below relies on the same.
    std::vector<const TakeEvent*> changes;
    for (const TakeEvent& e : log.events)
        if (e.kind == TakeEvent::Kind::screenChange)
            changes.push_back(&e);
    std::stable_sort(changes.begin(), changes.end(),
                     [](const TakeEvent* a, const TakeEvent* b) { return a->tMs < b->tMs; });
    // Sorted by time, so a tap only looks at the changes within its window.
    const auto changeTimeLess = [](const TakeEvent* e, double t) { return e->tMs < t; };
    std::unordered_map<std::int64_t, const TakeStep*> steps;
    // try_emplace keeps the first of several steps that share an index.
    for (const TakeStep& s : log.steps)
        steps.try_emplace(s.index, &s);

    std::vector<FocusEvent> out;
    for (const TakeEvent& e : log.events) {
        const TakeStep* step = nullptr;
        if (e.step)
            if (const auto found = steps.find(*e.step); found != steps.end())
                step = found->second;
        const ZoomChoice zoom = step != nullptr && step->zoom ? *step->zoom : ZoomChoice::automatic;
        const bool swipe = e.kind == TakeEvent::Kind::swipe;
        if (!(e.kind == TakeEvent::Kind::tap || e.kind == TakeEvent::Kind::type ||
              e.kind == TakeEvent::Kind::mark || (swipe && zoom == ZoomChoice::on)))
            continue;
        // Comes before the position is worked out, so events without a place in the cut cost no
        // more than this lookup.
        const auto at = timeline.keptOutMs(e.tMs);
        if (!at)
            continue;
        Point point;
        if (e.point)
            point = *e.point;
        else if (e.rect)
            point = e.rect->center();
        else if (e.from && e.to)
            point = swipeMidpoint(*e.from, *e.to);
        else
            continue;
        if (isKeyboardMark(e, log, normalize))
            continue;
        // Stays empty when there is no step, the step has no end, or the timeline gives no output
        // time for it. A mark then has no end, while typing falls back to typingDefaultMs.
        std::optional<double> stepEnd;
        if (step != nullptr && step->endMs)
            stepEnd = timeline.outMs(*step->endMs);

        FocusEvent f;
        f.tMs = *at;
        f.step = e.step;
        f.zoom = zoom;
        std::optional<Rect> rect;
        switch (e.kind) {
            case TakeEvent::Kind::mark:
                f.kind = FocusEvent::Kind::mark;
                f.endMs = stepEnd;
                rect = e.rect;
                break;
            case TakeEvent::Kind::type:
                f.kind = FocusEvent::Kind::type;
                f.endMs = stepEnd ? *stepEnd : *at + typingDefaultMs;
                if (e.rect) {
                    // Estimates how much of the field the text covers, as a multiple of its
                    // height. In a 400 by 40 field, 10 characters give 10 * 0.55 + 2 = 7.5, so 300
                    // wide, and unknown text gives 344. Graphemes are counted so that a character
                    // made of several code points counts once.
                    const double factor = e.text ? static_cast<double>(unicode::graphemes(*e.text).size()) *
                                                           charactersPerHeight +
                                                       textPadding
                                                 : absentTextFactor;
                    Rect r = *e.rect;
                    // The estimate stays between 30 percent of the field and its full width, and
                    // the left edge does not move. Empty text in that field would give 80, which
                    // is raised to 120.
                    r.width = std::min(r.width, std::max(minimumTypedWidth * r.width, factor * r.height));
                    rect = r;
                }
                break;
            case TakeEvent::Kind::tap: {
                f.kind = FocusEvent::Kind::tap;
                rect = e.rect;
                // Starts at the first change no earlier than the window. This lets in a change
                // exactly 100 ms before the tap, which the strict test in the loop then turns
                // down: for a tap at 2000 only changes after 1900 and before 2100 count.
                auto it =
                    std::lower_bound(changes.begin(), changes.end(), e.tMs - screenChangeMs, changeTimeLess);
                for (; it != changes.end() && (*it)->tMs < e.tMs + screenChangeMs; ++it) {
                    const TakeEvent& c = **it;
                    // A change that names no step can belong to any tap in the window; one that
                    // does must name the tap's own step.
                    if (std::abs(c.tMs - e.tMs) < screenChangeMs &&
                        (!c.step || (e.step && *e.step == *c.step))) {
                        f.changesScreen = true;
                        break;
                    }
                }
                // The result's rectangle is passed on as it stands, unlike f.rect, which is
                // normalised below.
                if (e.step)
                    if (const auto found = resultRects.find(*e.step); found != resultRects.end())
                        f.resultRect = found->second;
                break;
            }
            default:  // a swipe its step zooms on
                f.kind = FocusEvent::Kind::tap;
                rect = e.rect;
                if (!rect && e.from && e.to)
                    rect = swipeBox(*e.from, *e.to);
                break;
        }
        // Normalising waits until here because x and y are divided by different sides, and the
        // width estimate above needs both in one unit.
        f.point = normalize.point(point);
        if (rect)
            f.rect = normalize.rect(*rect);
        out.push_back(f);
    }
    return out;
}

PlanZooms planZooms(const std::optional<std::vector<ZoomBlock>>& documentZooms, const TakeLog& log,
                    const EditTimeline& timeline, const ResultRects& resultRects, ZoomPreset preset,
                    const CameraFrame& frame, const std::vector<double>& transitions,
                    const RenderNormalizer& normalize) {
    PlanZooms result;
    // An empty list still counts as the document's choice and gives no zooms; only an absent list
    // brings in the planner.
    if (documentZooms) {
        for (const ZoomBlock& block : *documentZooms) {
            const auto start = timeline.outMs(block.startMs);
            if (!start)
                continue;
            // An end without an output time stretches the block to the end of the cut, whereas a
            // start without one drops the block. A block left with no length is dropped as well.
            const double end = timeline.outMs(block.endMs).value_or(timeline.durationMs());
            if (!(end > *start))
                continue;
            ZoomBlock kept = block;
            kept.startMs = *start;
            kept.endMs = end;
            result.zooms.push_back(kept);
        }
        // This is the whole list, dropped blocks included, so the two lists may differ in length
        // and must not be paired by index on this path.
        result.rawZooms = *documentZooms;
        return result;
    }
    const std::vector<FocusEvent> events = planFocusEvents(log, timeline, resultRects, normalize);
    result.zooms = ZoomPlanner::plan(events, preset, frame, transitions, timeline.durationMs());
    result.rawZooms.reserve(result.zooms.size());
    // Iterates over copies, so result.zooms keeps its output times while the raw list gets one
    // block for each.
    for (ZoomBlock block : result.zooms) {
        block.startMs = timeline.rawMs(block.startMs);
        block.endMs = timeline.rawMs(block.endMs);
        result.rawZooms.push_back(block);
    }
    return result;
}

}  // namespace clipmoor
