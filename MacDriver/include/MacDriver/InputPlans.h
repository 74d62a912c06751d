#pragma once
// The shape of a pointer motion, a drag and a scroll, computed in full before any event goes out.
// Points are root-window pixels (origin top left, y downward).

#include <cstdint>
#include <vector>

#include "DemoCore/geometry/Geometry.h"

namespace clipmoor {

// An eased pointer move that bows slightly to the right of its direction of travel.
struct PointerPath {
    Point from;
    Point to;

    double distance() const;
    // Seconds: 0.3 for short moves, 0.7 from 840 pixels on, linear in between.
    double duration() const;
    // The point at progress t (clamped to 0...1); exactly `to` at 1.
    Point point(double t) const;
};

// A scroll spread over wheel ticks with an ease-in-out profile. A positive dy brings content further
// down into view; a positive dx content further right.
struct ScrollPlan {
    struct Tick {
        std::int32_t dx = 0;
        std::int32_t dy = 0;
        bool operator==(const Tick&) const = default;
    };

    ScrollPlan(std::int32_t dx, std::int32_t dy);
    std::vector<Tick> ticks;  // never (0, 0); they add up to exactly (dx, dy)

    // The wheel clicks to send with each tick (X wheels move in clicks, not pixels): in all
    // round(pixels / ScrollPixelsPerClick) per axis, at least one for any distance, spread like the
    // pixels. One entry per tick; entries may be (0, 0).
    std::vector<Tick> wheelClicks() const;
};

// The event steps of a straight drag with the left button.
struct DragPlan {
    enum class StepType { mouseMoved, leftMouseDown, leftMouseDragged, leftMouseUp };
    struct Step {
        StepType type = StepType::mouseMoved;
        Point point;
        double pause = 0;  // seconds to wait after the step
        bool operator==(const Step&) const = default;
    };

    DragPlan(Point from, Point to, double duration);
    std::vector<Step> steps;
};

// Pixels of content one wheel click moves (a Qt list moves about 42).
inline constexpr int ScrollPixelsPerClick = 40;

}  // namespace clipmoor
