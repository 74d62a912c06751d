/*
 * Turns zoom blocks into a time-ordered list of moves, then samples that list at a fixed rate.
 * moves() chains the blocks through a cursor, the time the camera is next free, and the state it
 * holds then. The constructor walks the samples and the moves forward together, easing inside a
 * move and holding its target afterwards. Each sample is clamped to the canvas before it is
 * stored.
 */
#include "CameraPath/CameraTrack.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <stdexcept>

namespace clipmoor {
namespace {

constexpr double trackTiny = 1e-9;
// Scales this close to 1 count as the full view when deciding whether a move dips.
constexpr double zoomedScale = 1.0005;

bool isFinite(const ZoomBlock& block) {
    return std::isfinite(block.startMs) && std::isfinite(block.endMs) && std::isfinite(block.scale) &&
           std::isfinite(block.center.x) && std::isfinite(block.center.y);
}

double dipOf(const CameraState& from, const CameraState& to) {
    if (from.scale <= zoomedScale || to.scale <= zoomedScale)
        return 0;
    const double m = std::min(from.scale, to.scale);
    const double distance = std::hypot(to.cx - from.cx, to.cy - from.cy);
    // The pan is measured in widths of the wider of the two windows; up to half a width needs no
    // dip.
    if (m * distance <= 0.5)
        return 0;
    // At the dip scale the pan spans at most 0.85 of the window, unless the floor of 1 applies.
    // For two states at scale 2 with centres 0.5 apart, dipScale is 1.7 and the dip is ln 2 - ln
    // 1.7, about 0.16.
    const double dipScale = std::max(1.0, std::min(m, 0.85 / std::max(distance, trackTiny)));
    return std::max(0.0, (std::log(from.scale) + std::log(to.scale)) / 2 - std::log(dipScale));
}

// The window never leaves the canvas.
CameraState clamped(CameraState state) {
    const double scale = std::isfinite(state.scale) ? std::max(1.0, state.scale) : 1.0;
    const double half = 0.5 / scale;
    // At scale 1 both limits are 0.5, which forces the centre to the middle.
    auto inside = [half](double c) { return std::isnan(c) ? 0.5 : std::min(std::max(c, half), 1 - half); };
    return CameraState{scale, inside(state.cx), inside(state.cy)};
}

std::size_t sampleCount(double durationMs) {
    if (!std::isfinite(durationMs) || durationMs < 0) {
        throw std::invalid_argument(
            "camera track duration must be a finite number of milliseconds, 0 or more");
    }
    const double last = std::ceil(durationMs / 1000 * CameraPath::samplesPerSecond);
    // Checked before converting: the count must fit a size_t and a vector of samples.
    const double limit = static_cast<double>(std::vector<CameraState>().max_size() - 1);
    if (!(last < limit))
        throw std::invalid_argument("camera track duration is too long to sample");
    // The extra one counts the sample at time 0: 1000 ms gives 121 samples, and a duration of 0
    // still gives one.
    return static_cast<std::size_t>(last) + 1;
}

}  // namespace

namespace {
// The state of a move with the logarithms of its end scales given: sampling computes them once per move.
CameraState eased(const CameraTrack::Move& move, double atMs, double logFrom, double logTo) {
    double span = move.endMs - move.startMs;
    if (!(span > trackTiny))
        span = trackTiny;
    const double e = CameraTrack::ease((atMs - move.startMs) / span);
    // Blending logarithms makes equal steps of e multiply the scale by equal factors. The dip term
    // is zero at both ends and equals the full dip at e = 0.5, so the end scales stay untouched.
    const double logScale = logFrom + (logTo - logFrom) * e - 4 * move.dip * e * (1 - e);
    return CameraState{std::exp(logScale), move.from.cx + (move.to.cx - move.from.cx) * e,
                       move.from.cy + (move.to.cy - move.from.cy) * e};
}
}  // namespace

double CameraTrack::ease(double p) {
    // Written as a negation so that NaN also becomes 0.
    if (!(p > 0))
        p = 0;
    if (p > 1)
        p = 1;
    // The divisor is 1 - 8·exp(-7), the numerator at p = 1, so the curve ends at 1. Half the time
    // already covers about 0.87 of the way.
    return (1 - std::exp(-7 * p) * (1 + 7 * p)) / 0.9927049442755639;
}

double CameraTrack::moveDuration(ZoomPreset preset, const CameraState& from, const CameraState& to) {
    const double a =
        std::abs(std::log(std::max(to.scale, trackTiny)) - std::log(std::max(from.scale, trackTiny)));
    const double d = std::hypot(to.cx - from.cx, to.cy - from.cy);
    // Seconds before pace: going from the full view to a centred scale 2 gives 0.6 + 0.55 · 0.693,
    // about 0.98. Pan is weighted by the larger scale, and its share stops growing at 0.5.
    const double raw = 0.6 + 0.55 * a + 0.25 * std::min(2.0, std::max(from.scale, to.scale) * d);
    return preset.pace() * std::clamp(raw, 0.45, 1.1) * 1000;
}

CameraState CameraTrack::Move::state(double atMs) const {
    return eased(*this, atMs, std::log(from.scale), std::log(to.scale));
}

std::vector<CameraTrack::Move> CameraTrack::moves(const std::vector<ZoomBlock>& zooms, ZoomPreset preset,
                                                  const CameraFrame& frame, double durationMs) {
    std::vector<ZoomBlock> blocks;
    for (const auto& block : zooms) {
        // Must run before the sort, since NaN times would break the ordering it relies on.
        if (block.enabled && isFinite(block))
            blocks.push_back(block);
    }
    std::stable_sort(blocks.begin(), blocks.end(), [](const ZoomBlock& a, const ZoomBlock& b) {
        return a.startMs != b.startMs ? a.startMs < b.startMs : a.endMs < b.endMs;
    });

    const CameraState identity = CameraState::identity();
    std::vector<Move> out;
    CameraState current = identity;
    double cursor = 0;
    for (const auto& block : blocks) {
        // A block overlapping earlier camera work starts late, and one that ends before the camera
        // is free is skipped.
        const double start = std::max(block.startMs, cursor);
        if (block.endMs <= start)
            continue;
        const CameraState target = frame.state(block.scale, block.center);
        if (!current.isIdentity()) {
            const double away = moveDuration(preset, current, identity);
            const double back = moveDuration(preset, identity, target);
            // The detour through the full view is taken only if both legs fit in the gap;
            // otherwise the camera stays zoomed and moves directly.
            if (away + back <= start - cursor) {
                out.push_back(Move{cursor, cursor + away, current, identity, 0});
                cursor += away;
                current = identity;
            }
        }
        const double d = moveDuration(preset, current, target);
        // Aims to arrive exactly at start. Without enough room it leaves at once and arrives late:
        // cursor 5000, start 5400 and d 900 give a move from 5000 to 5900.
        const double moveStart = std::max(cursor, start - d);
        const double moveEnd = moveStart + d;
        out.push_back(Move{moveStart, moveEnd, current, target, dipOf(current, target)});
        // A late arrival can outlast its block, so the later time wins; this keeps moves from
        // overlapping, which the sampling loop depends on.
        cursor = std::max(moveEnd, block.endMs);
        current = target;
    }
    if (!current.isIdentity() && cursor < durationMs) {
        out.push_back(Move{cursor, cursor + moveDuration(preset, current, identity), current, identity, 0});
    }
    return out;
}

CameraTrack::CameraTrack(const std::vector<ZoomBlock>& zooms, ZoomPreset preset, const CameraFrame& frame,
                         double durationMs)
    : durationMs(durationMs) {
    const std::size_t count = sampleCount(durationMs);
    const std::vector<Move> schedule = moves(zooms, preset, frame, durationMs);
    samples.reserve(count);
    std::size_t index = 0;
    CameraState settled = CameraState::identity();
    double logFrom = 0;
    double logTo = 0;
    // No valid index equals the schedule size, so the first move always computes its logarithms.
    std::size_t logsOf = schedule.size();
    for (std::size_t i = 0; i < count; ++i) {
        // Computed from i rather than accumulated, so rounding does not build up over a long
        // track.
        const double t = static_cast<double>(i) / CameraPath::samplesPerSecond * 1000;
        while (index < schedule.size() && schedule[index].endMs <= t) {
            settled = schedule[index].to;
            ++index;
        }
        if (index < schedule.size() && t >= schedule[index].startMs) {
            const Move& move = schedule[index];
            if (logsOf != index) {
                logFrom = std::log(move.from.scale);
                logTo = std::log(move.to.scale);
                logsOf = index;
            }
            // Clamping matters mid-move: a dip widens the window, and a centre that was fine at
            // the end scale could then push it over the canvas edge.
            samples.push_back(clamped(eased(move, t, logFrom, logTo)));
        } else {
            samples.push_back(clamped(settled));
        }
    }
}

}  // namespace clipmoor
