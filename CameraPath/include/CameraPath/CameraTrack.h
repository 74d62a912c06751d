#pragma once
// The camera over a whole video: zoom blocks (output-timeline intervals with a zoom and a centre)
// become eased camera moves, sampled CameraPath::samplesPerSecond times a second. The camera arrives
// at a block's framing when the block starts, holds it until the block ends, and returns to the full
// view when there is time; between close blocks it travels directly, dipping out on long pans.
// Building is linear in samples plus moves; a lookup is two array reads and a blend.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "CameraPath/CameraGeometry.h"
#include "CameraPath/ZoomPreset.h"
#include "DemoCore/documents/RenderDocument.h"

namespace clipmoor {

struct CameraTrack {
    struct Move {
        double startMs = 0;
        double endMs = 0;
        CameraState from;
        CameraState to;
        // How far the move zooms back mid-way, in natural-log units of scale (0 or more).
        double dip = 0;

        CameraState state(double atMs) const;

        bool operator==(const Move&) const = default;
    };

    // Sample i is the camera at i / samplesPerSecond seconds.
    std::vector<CameraState> samples;
    double durationMs = 0;

    // No samples: the full view at every time.
    CameraTrack() = default;
    // Disabled blocks and blocks with a time, zoom or centre that is not a finite number are left out.
    // Throws std::invalid_argument when durationMs is negative, not finite, or too long to sample.
    CameraTrack(const std::vector<ZoomBlock>& zooms, ZoomPreset preset, const CameraFrame& frame,
                double durationMs);

    // The camera at an output time; before 0 (or not a number) the first sample, past the end the last.
    // Asked for every rendered frame, so it is inline: two array reads and a blend.
    CameraState state(double atMs) const {
        const auto count = static_cast<std::int64_t>(samples.size());
        if (count == 0)
            return CameraState::identity();
        if (!(atMs > 0))
            return samples.front();
        // One multiplication instead of a division: the position differs by at most a rounding, which
        // the blend between neighbouring samples makes invisible.
        const double x = atMs * (CameraPath::samplesPerSecond / 1000);
        // floor(x) + 1 reaches the count exactly when x reaches count - 1. Compared as doubles, so an
        // index past the end (or infinite) is never converted.
        if (!(x < static_cast<double>(count - 1)))
            return samples.back();
        const auto i = static_cast<std::int64_t>(x);
        const double f = x - static_cast<double>(i);
        const CameraState& a = samples[static_cast<std::size_t>(i)];
        const CameraState& b = samples[static_cast<std::size_t>(i) + 1];
        return CameraState{a.scale + (b.scale - a.scale) * f, a.cx + (b.cx - a.cx) * f,
                           a.cy + (b.cy - a.cy) * f};
    }

    static std::vector<Move> moves(const std::vector<ZoomBlock>& zooms, ZoomPreset preset,
                                   const CameraFrame& frame, double durationMs);
    // Milliseconds a move between two states takes under a preset.
    static double moveDuration(ZoomPreset preset, const CameraState& from, const CameraState& to);
    // Leaves 0 with zero slope, rises quickly, approaches 1 slowly; p is clamped to [0, 1].
    static double ease(double p);

    bool operator==(const CameraTrack&) const = default;
};

}  // namespace clipmoor
