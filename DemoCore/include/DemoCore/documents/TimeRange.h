#pragma once
// A range of raw take time in milliseconds (render.json `trim`, events.json `keyboard_intervals`).

#include "DemoCore/json/JSONCoding.h"

namespace clipmoor {

struct TimeRange {
    double startMs = 0;
    double endMs = 0;

    double durationMs() const { return endMs - startMs > 0 ? endMs - startMs : 0; }
    // Both ends belong to the range.
    bool contains(double t) const { return startMs <= t && t <= endMs; }

    bool operator==(const TimeRange&) const = default;

    static auto jsonFields() {
        return std::tuple{json::field("start_ms", &TimeRange::startMs),
                          json::field("end_ms", &TimeRange::endMs)};
    }
};

}  // namespace clipmoor
