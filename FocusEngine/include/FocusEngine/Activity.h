#pragma once
// A span of on-screen activity found in a recording. Rectangles are fractions of the frame (origin
// top left); times are ms on the movie's timeline.

#include <optional>
#include <string_view>

#include "DemoCore/geometry/Geometry.h"

namespace clipmoor {

struct Activity {
    enum class Kind { local, scroll, transition };

    double startMs = 0;
    double endMs = 0;
    Rect rect;  // union of the rectangles of the changes merged into it
    Kind kind = Kind::local;
    int cells = 0;  // distinct cells changed within the span

    bool operator==(const Activity&) const = default;
};

// "local", "scroll", "transition".
std::string_view rawValue(Activity::Kind kind);
std::optional<Activity::Kind> activityKind(std::string_view rawValue);

}  // namespace clipmoor
