#pragma once
// Plans the camera when a video has no hand-made zooms: focus events are grouped into shots, each shot
// gets a zoom from the ladder of levels, and each kept shot becomes a zoom block on the output
// timeline. A shot never spans a screen transition; the camera is back at full view when the next
// transition comes and a second before the video ends. Every returned block ends after it starts.

#include <optional>
#include <vector>

#include "CameraPath/CameraGeometry.h"
#include "CameraPath/FocusEvent.h"
#include "CameraPath/ZoomPreset.h"
#include "DemoCore/documents/RenderDocument.h"

namespace clipmoor {

struct ZoomPlanner {
    // Milliseconds unless stated.
    static constexpr double mergeWindowMs = 3000;
    static constexpr double leadMs = 300;
    static constexpr double typingLeadMs = 400;
    static constexpr double revealLeadMs = 600;
    static constexpr double forcedRevealLeadMs = 1000;
    static constexpr double minimumHoldAfterMs = 300;
    static constexpr double tapHoldMs = 1500;
    static constexpr double typingHoldMs = 700;
    static constexpr double minimumBlockHoldMs = 1800;
    // Also the shortest forced block and the shortest previous block.
    static constexpr double revealPauseMs = 700;
    static constexpr double changeTailMs = 200;
    static constexpr double settleMs = 400;
    static constexpr double idleGapMs = 1500;
    static constexpr double endMarginMs = 1000;
    static constexpr double mergeZoomRatio = 0.75;
    static constexpr double shortZoomMinimum = 1.499999999;
    static constexpr double longBlockMs = 1500;
    static constexpr double minimumBlockMs = 700;

    struct Shot {
        // In time order; never empty.
        std::vector<FocusEvent> events;
        // Union of the events' focus rects, content-normalised.
        Rect rect;
        // One of CameraPath::zoomLevels.
        double zoom = 1;
        // The result of the last added event lies outside the shot's window: the camera must zoom out.
        bool reveals = false;

        // Some event asks for a zoom whatever the planner thinks.
        bool forced() const;
    };

    // Events and transitions (output milliseconds) in any order; those at times that are not finite
    // numbers are left out. A durationMs that is not a number gives no blocks.
    static std::vector<ZoomBlock> plan(const std::vector<FocusEvent>& events, ZoomPreset preset,
                                       const CameraFrame& frame, const std::vector<double>& transitions,
                                       double durationMs);
    static std::vector<Shot> shots(const std::vector<FocusEvent>& events, ZoomPreset preset,
                                   const CameraFrame& frame, const std::vector<double>& transitions);
    // The ladder level for a content-normalised focus rect size, or none when not worth zooming.
    static std::optional<double> zoom(double width, double height, bool typing, bool forced,
                                      ZoomPreset preset, const CameraFrame& frame);
    // The earliest time the camera may have arrived for a shot.
    static double startMs(const Shot& shot, const std::vector<double>& transitions, double moveInMs);
};

}  // namespace clipmoor
