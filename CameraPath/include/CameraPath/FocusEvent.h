#pragma once
// One moment of a take that deserves the camera's attention, on the output timeline.

#include <cstdint>
#include <optional>

#include "DemoCore/documents/Flow.h"
#include "DemoCore/geometry/Geometry.h"

namespace clipmoor {

struct FocusEvent {
    enum class Kind { tap, type, mark };

    // Output milliseconds.
    double tMs = 0;
    // Where the action happened, content-normalised.
    Point point;
    // The element acted on, content-normalised.
    std::optional<Rect> rect;
    std::optional<std::int64_t> step;
    // When the action ends (typing and marks), output milliseconds.
    std::optional<double> endMs;
    Kind kind = Kind::tap;
    bool changesScreen = false;
    // The region that changed in response, content-normalised.
    std::optional<Rect> resultRect;
    ZoomChoice zoom = ZoomChoice::automatic;

    bool operator==(const FocusEvent&) const = default;
};

}  // namespace clipmoor
