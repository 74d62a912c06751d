#pragma once
// The marks drawn over the recording: touch marks of taps, swipes and scrolls, and for Mac takes the
// drawn pointer, either from the recorded pointer path or glided between the key positions of taps
// and typing. Positions are fractions of the raw movie frame; times as named.

#include <optional>
#include <vector>

#include "DemoCore/documents/TakeLog.h"
#include "DemoCore/geometry/Geometry.h"
#include "RenderCore/RenderOutput.h"

namespace clipmoor {

struct EditTimeline;

struct RenderTouch {
    static constexpr double tapMs = 150;
    static constexpr double swipeMs = 300;

    // Output time at which the mark starts.
    double tMs = 0;
    Point from;
    // Equal to `from` for a tap.
    Point to;
    double durationMs = tapMs;

    bool operator==(const RenderTouch&) const = default;
};

struct CursorKey {
    // Output time at which the pointer is at `point`.
    double tMs = 0;
    Point point;
    // A tap clicks; typing does not.
    bool click = false;

    bool operator==(const CursorKey&) const = default;
};

struct PointerAt {
    Point position;
    // 1 at a click, falling to 0 over 220 ms.
    double press = 0;

    bool operator==(const PointerAt&) const = default;
};

// Taps, and on an iOS take swipes and scrolls with both ends, at raw times the timeline keeps.
std::vector<RenderTouch> planTouches(const TakeLog& log, const EditTimeline& timeline,
                                     const RenderNormalizer& normalize, TargetKind kind);
// Taps and typing at kept raw times, at their point or 40 points into their field.
std::vector<CursorKey> planCursorKeys(const TakeLog& log, const EditTimeline& timeline,
                                      const RenderNormalizer& normalize);
// The recorded pointer (raw times, normalised, ascending) at a raw time: it rests at each sample and
// glides to the next during the last 33.4 ms before it.
std::optional<Point> pointerPosition(const std::vector<PointerSample>& path, double rawMs);
// The drawn pointer at an output time; none when there is nothing to draw or the recorded pointer
// has left the frame.
std::optional<PointerAt> pointerAt(double outMs, const std::vector<PointerSample>& path,
                                   const std::vector<CursorKey>& keys, const EditTimeline& timeline);

}  // namespace clipmoor
