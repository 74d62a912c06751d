#pragma once
// Turns per-frame sightings of private text into a short list of time-ranged regions to hide.

#include <optional>
#include <string>
#include <vector>

#include "DemoCore/documents/Redaction.h"
#include "DemoCore/geometry/Geometry.h"

namespace clipmoor::AutoRedactTracker {

// One sighting in a sampled frame; `key` identifies the same text across samples.
struct Hit {
    SensitiveKind kind = SensitiveKind::email;
    Rect rect;
    std::string key;
    friend bool operator==(const Hit&, const Hit&) = default;
};

struct Snapshot {
    double tMs = 0;  // from the start of the recording
    std::vector<Hit> hits;
    friend bool operator==(const Snapshot&, const Snapshot&) = default;
};

// Margin added on every side of a sighting, in the frame's units.
inline constexpr double padding = 4;

// Snapshots in ascending time order; `bounds` is the frame's full rectangle when known. A region
// starts `leadMs` before its sample and never later than the previous sample, since the text may
// have appeared at any moment after it.
std::vector<AutoRedact::Found> regions(const std::vector<Snapshot>& snapshots, std::optional<Rect> bounds,
                                       double durationMs, double leadMs);

}  // namespace clipmoor::AutoRedactTracker
