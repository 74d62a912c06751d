/*
 * Finds a new place for captions marked for the top of an iOS video, so that they keep clear of
 * taps, typing and marks and mostly clear of the top and bottom bands of the content. Placement
 * samples the camera over each such cue, builds one obstacle list per sampled moment and tests
 * candidate rectangles against those lists. The normal bottom line is tried first, then a band in
 * a smaller font, and the cue is hidden when both fail. Builder and tester share one rule: entries
 * 0 and 1 of a list are the two bands, and actions follow.
 */
#include "RenderCore/KeyboardCaptions.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_map>

#include "RenderCore/Artwork.h"

namespace clipmoor {
namespace {

constexpr double sampleLeadMs = 150;
constexpr double sampleStepMs = 100;
constexpr double stillScaleChange = 0.01;
constexpr double stillCentreMove = 0.002;
constexpr double actionMargin = 8;
// Band fractions are of the content height: for 1000 px the top band covers 0 to 190 and the
// bottom one 560 to 1000, before the bezel is added to their outer sides.
constexpr double topBandFraction = 0.19;
constexpr double bottomBandStart = 0.56;
// 1 − 0.56 as the subtraction gives it, so the two bands meet exactly where they always have.
constexpr double bottomBandFraction = 0.43999999999999995;
// Share of the sampled moments in which a caption may overlap a band; an overlap with an action
// has no such allowance.
constexpr double toleratedOverlap = 0.2;

// Sizes of one output and caption layout.
struct Sizes {
    double fontSize;
    double bandHeight;
    double smallFontSize;
    double lineHeight;
    double availableWidth;
    double maximumWidth;
    double leftEdge;
    double bottomLineTop;
};

// With a 40 px font the band height is round(20 + 67.2) = 87, the small font min(floor(0.9 * 87 /
// 2.1), 40) = 37 and the line height 84.
Sizes sizesOf(const RenderOutput& output, const CaptionLayout& layout) {
    const double W = output.width;
    const double H = output.height;
    const SafeArea& safe = layout.safeArea;
    Sizes s{};
    s.fontSize = std::round(std::min(W, H) * layout.fontScale);
    s.bandHeight = std::round(0.5 * s.fontSize + 0.8 * s.fontSize * 2.1);
    s.smallFontSize = std::min(std::floor(0.9 * s.bandHeight / 2.1), s.fontSize);
    s.lineHeight = std::round(2.1 * s.fontSize);
    s.availableWidth = (1 - safe.left - safe.right) * W;
    s.maximumWidth = layout.maxWidth * s.availableWidth;
    s.leftEdge = safe.left * W;
    s.bottomLineTop = std::round((1 - safe.bottom) * H - s.lineHeight);
    return s;
}

// Strict on all four edges; an empty obstacle never intersects.
bool hits(const Rect& obstacle, const Rect& candidate) {
    if (!(obstacle.width > 0 && obstacle.height > 0))
        return false;
    return obstacle.x < candidate.maxX() && candidate.x < obstacle.maxX() && obstacle.y < candidate.maxY() &&
           candidate.y < obstacle.maxY();
}

bool isAction(TakeEvent::Kind kind) {
    return kind == TakeEvent::Kind::tap || kind == TakeEvent::Kind::type || kind == TakeEvent::Kind::mark;
}

// The action events of each step, in log order: built once per pass, so obstacles cost no scan of the
// whole log per caption.
using StepActions = std::unordered_map<std::int64_t, std::vector<const TakeEvent*>>;

// The map holds pointers into log.events, so the log must stay unchanged while the map is in use.
StepActions actionsByStep(const TakeLog& log) {
    StepActions actions;
    for (const auto& event : log.events) {
        if (event.step && isAction(event.kind))
            actions[*event.step].push_back(&event);
    }
    return actions;
}

std::vector<CaptionObstacles> obstacleLists(const KeyboardCaptions& pass, const CaptionCue& cue,
                                            const StepActions& byStep);

}  // namespace

// The cues and bands of the result grow together, so bands[i] belongs to cues[i]. A cue that needs
// no band gets an empty one; a hidden cue enters neither list and leaves just its step in hidden.
KeyboardPlacement KeyboardCaptions::place(const std::vector<CaptionCue>& cues) const {
    KeyboardPlacement result;
    const bool anyTop = std::any_of(cues.begin(), cues.end(), [](const CaptionCue& cue) { return cue.top; });
    if (log.target.kind != TargetKind::ios || !anyTop) {
        result.cues = cues;
        result.bands.assign(cues.size(), std::nullopt);
        return result;
    }
    const Sizes sizes = sizesOf(output, captionLayout);
    const StepActions actions = actionsByStep(log);
    // Without artwork to measure, the widest allowed pill is assumed, so the fit is tested against
    // the larger area.
    const auto pillWidth = [&](const CaptionCue& cue, double fontSize) {
        auto art = Artwork::pill(text, cue.text, fontSize, sizes.maximumWidth);
        return art ? art->size.width : sizes.maximumWidth;
    };
    for (const auto& cue : cues) {
        // A cue with a position chosen in its look, or with a negative step, passes through
        // unchanged.
        const bool revisited = cue.top && cue.look.position == CaptionPosition::automatic && cue.step >= 0;
        if (!revisited) {
            result.cues.push_back(cue);
            result.bands.emplace_back();
            continue;
        }
        const auto lists = obstacleLists(*this, cue, actions);
        const double w = pillWidth(cue, sizes.fontSize);
        const double x = std::round((sizes.availableWidth - w) * 0.5 + sizes.leftEdge);
        // The bottom line is free, so the cue loses its top flag and needs no band.
        if (fits(lists, Rect(x, sizes.bottomLineTop, w, sizes.lineHeight))) {
            CaptionCue back = cue;
            back.top = false;
            result.cues.push_back(std::move(back));
            result.bands.emplace_back();
            continue;
        }
        const double wSmall = pillWidth(cue, sizes.smallFontSize);
        if (auto band = findBand(lists, wSmall + 2, sizes.bandHeight)) {
            result.cues.push_back(cue);
            result.bands.push_back(band);
        } else {
            result.hidden.push_back(cue.step);
        }
    }
    return result;
}

std::vector<CaptionObstacles> KeyboardCaptions::avoidLists(const CaptionCue& cue) const {
    return obstacleLists(*this, cue, actionsByStep(log));
}

namespace {

// Gives one list per sampled moment, in output pixels as the camera shows them at that moment.
// Actions come from the cue's own step and the next one, so the caption also leaves the coming
// target visible.
std::vector<CaptionObstacles> obstacleLists(const KeyboardCaptions& pass, const CaptionCue& cue,
                                            const StepActions& byStep) {
    const RenderLayout& layout = pass.layout;
    const RenderOutput& output = pass.output;
    const RenderNormalizer& normalize = pass.normalize;
    const CameraTrack& camera = pass.camera;
    const Rect& content = layout.content;
    const auto toOutput = [&](const Rect& n) {
        return Rect(n.x * content.width + content.x - actionMargin,
                    n.y * content.height + content.y - actionMargin,
                    n.width * content.width + 2 * actionMargin, n.height * content.height + 2 * actionMargin);
    };
    std::vector<Rect> actions;
    std::vector<std::int64_t> steps{cue.step};
    // Guards the addition below, since adding 1 to the largest int64 overflows.
    if (cue.step < std::numeric_limits<std::int64_t>::max())
        steps.push_back(cue.step + 1);
    for (const std::int64_t step : steps) {
        const auto found = byStep.find(step);
        if (found == byStep.end())
            continue;
        for (const TakeEvent* event : found->second) {
            if (event->rect) {
                actions.push_back(toOutput(normalize.rect(*event->rect)));
            } else if (event->point) {
                // A bare point has no size, so it gets a box of 0.1 by 0.06 around it: (0.5, 0.5)
                // becomes 0.45 to 0.55 across and 0.47 to 0.53 down.
                const Point p = normalize.point(*event->point);
                actions.push_back(toOutput(Rect(p.x - 0.05, p.y - 0.03, 0.1, 0.06)));
            }
        }
    }
    const Rect topBand(content.x, content.y - layout.bezel, content.width,
                       layout.bezel + topBandFraction * content.height);
    const Rect bottomBand(content.x, content.y + bottomBandStart * content.height, content.width,
                          bottomBandFraction * content.height + layout.bezel);

    std::vector<double> moments;
    const double first = cue.startMs + sampleLeadMs;
    // A cue from 1000 to 2000 ms is sampled from 1150 to 1850, which gives 8 moments. One shorter
    // than 300 ms would end before it begins, so the maximum leaves the single moment at first.
    const double last = std::max(first, cue.endMs - sampleLeadMs);
    if (std::isfinite(first) && std::isfinite(last)) {
        const double steps = std::floor((last - first) / sampleStepMs);
        // The cap is applied while the count is still a double, because converting a value too
        // large for int64 is undefined.
        const auto count = static_cast<std::int64_t>(
                               std::min(steps, static_cast<double>(KeyboardCaptions::maximumMoments - 1))) +
                           1;
        moments.reserve(static_cast<std::size_t>(count));
        for (std::int64_t i = 0; i < count; ++i)
            moments.push_back(first + static_cast<double>(i) * sampleStepMs);
    }
    std::vector<double> still;
    for (const double t : moments) {
        const CameraState a = camera.state(t);
        const CameraState b = camera.state(t + sampleStepMs);
        // Moments in which the camera moves are left out, as obstacles pass through places there
        // where they don't stay.
        if (std::abs(b.scale / a.scale - 1) < stillScaleChange &&
            std::hypot(b.cx - a.cx, b.cy - a.cy) < stillCentreMove)
            still.push_back(t);
    }
    // A camera that moves during the whole cue leaves nothing still, so then every moment counts.
    const std::vector<double>& used = still.empty() ? moments : still;

    const double W = output.width;
    const double H = output.height;
    std::vector<CaptionObstacles> lists;
    lists.reserve(used.size());
    for (const double t : used) {
        const CameraState state = camera.state(t);
        const double s = state.scale;
        // The camera shows 1/s of the output around its centre. At scale 2, centre 0.5 and width
        // 1000 the view starts at 250, so x = 500 lands at (500 - 250) * 2 = 500.
        const double shiftX = (state.cx - 0.5 / s) * W;
        const double shiftY = (state.cy - 0.5 / s) * H;
        const auto seen = [&](const Rect& r) {
            return Rect((r.x - shiftX) * s, (r.y - shiftY) * s, r.width * s, r.height * s);
        };
        CaptionObstacles list;
        list.reserve(actions.size() + 2);
        list.push_back(seen(topBand));
        list.push_back(seen(bottomBand));
        for (const auto& action : actions)
            list.push_back(seen(action));
        lists.push_back(std::move(list));
    }
    return lists;
}

}  // namespace

// One touched action at one moment rejects the rectangle. Bands may be overlapped in a fifth of
// the moments: 2 of 10 pass, 3 don't, and with fewer than 5 moments none may. Without lists any
// rectangle fits.
bool KeyboardCaptions::fits(const std::vector<CaptionObstacles>& lists, const Rect& rect) {
    std::size_t overlapping = 0;
    for (const auto& list : lists) {
        for (std::size_t i = 2; i < list.size(); ++i) {
            if (hits(list[i], rect))
                return false;
        }
        if ((!list.empty() && hits(list[0], rect)) || (list.size() > 1 && hits(list[1], rect)))
            ++overlapping;
    }
    return static_cast<double>(lists.size()) * toleratedOverlap >= static_cast<double>(overlapping);
}

// Tries the centre, then the right and then the left edge of the safe area, each from the bottom
// upwards, and returns the first fit. The safe area is the output's, whereas the bottom line uses
// the caption layout's.
std::optional<Rect> KeyboardCaptions::findBand(const std::vector<CaptionObstacles>& lists, double width,
                                               double height) const {
    const double W = output.width;
    const double H = output.height;
    const SafeArea& safe = output.safeArea;
    const double w = std::min((1 - safe.left - safe.right) * W, width);
    const double top = safe.top * H;
    const double start = (1 - safe.bottom) * H - height;
    // Steps of an eighth of the height, but at least 1 px, so that the loop moves on even for a
    // tiny band.
    const double step = std::max(1.0, height / 8);
    for (const double x : {(W - w) * 0.5, (1 - safe.right) * W - w, safe.left * W}) {
        double y = start;
        for (; y > top; y -= step) {
            if (fits(lists, Rect(x, y, w, height)))
                return Rect(x, y, w, height);
        }
        // The loop stops before the top limit, so the limit itself is tested here if a step lands
        // exactly on it.
        if (y == top && fits(lists, Rect(x, y, w, height)))
            return Rect(x, y, w, height);
    }
    return std::nullopt;
}

}  // namespace clipmoor
