/*
 * Decides whether a redaction region applies at a given time, and turns automatic findings of the
 * selected kinds into regions that share one style.
 */
#include "DemoCore/documents/Redaction.h"

#include <algorithm>
#include <limits>

namespace clipmoor {

bool RedactRegion::isActive(double atMs) const {
    // A missing bound becomes an infinity, leaving that side open; both ends are inclusive.
    double from = fromMs.value_or(-std::numeric_limits<double>::infinity());
    double to = toMs.value_or(std::numeric_limits<double>::infinity());
    return from <= atMs && atMs <= to;
}

std::vector<RedactRegion> AutoRedact::regions() const {
    std::vector<RedactRegion> out;
    if (!found)
        return out;
    for (const auto& entry : *found) {
        if (std::find(kinds.begin(), kinds.end(), entry.kind) == kinds.end())
            continue;
        out.push_back(RedactRegion{entry.rect, entry.fromMs, entry.toMs, style});
    }
    return out;
}

}  // namespace clipmoor
