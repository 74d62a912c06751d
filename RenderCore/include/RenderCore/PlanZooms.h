#pragma once
// The zoom step of a plan. A document that lists zoom blocks (an empty list included) decides the
// zooms itself; they are only carried from raw to output time. Otherwise the take's logged actions
// become focus events (taps, typing narrowed to the typed text, marks; swipes only when their step asks
// for a zoom) and the zoom planner chooses the shots.

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "CameraPath/CameraGeometry.h"
#include "CameraPath/FocusEvent.h"
#include "CameraPath/ZoomPreset.h"
#include "DemoCore/documents/RenderDocument.h"
#include "DemoCore/documents/TakeLog.h"
#include "RenderCore/EditTimeline.h"
#include "RenderCore/RenderOutput.h"

namespace clipmoor {

// The result rectangle of each step by take-step index, normalised to the frame.
using ResultRects = std::map<std::int64_t, Rect>;

struct PlanZooms {
    // Output time; the camera track is built from these.
    std::vector<ZoomBlock> zooms;
    // The same blocks in raw time.
    std::vector<ZoomBlock> rawZooms;

    bool operator==(const PlanZooms&) const = default;
};

PlanZooms planZooms(const std::optional<std::vector<ZoomBlock>>& documentZooms, const TakeLog& log,
                    const EditTimeline& timeline, const ResultRects& resultRects, ZoomPreset preset,
                    const CameraFrame& frame, const std::vector<double>& transitions,
                    const RenderNormalizer& normalize);
// In log order; events the cut does not show or that have no position are left out.
std::vector<FocusEvent> planFocusEvents(const TakeLog& log, const EditTimeline& timeline,
                                        const ResultRects& resultRects, const RenderNormalizer& normalize);
// A mark an imported iOS take made for the on-screen keyboard appearing or leaving: low in the frame
// and near a keyboard interval's start or end. Such marks are no focus.
bool isKeyboardMark(const TakeEvent& event, const TakeLog& log, const RenderNormalizer& normalize);

}  // namespace clipmoor
