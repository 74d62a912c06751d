#pragma once
// Boxes of private data to hide in every output, as fractions of the recording's frame (origin top
// left), active during a raw time window. The manual boxes come first, then the automatic findings of
// the selected kinds. Hiding them on pixels is the compositor's work; this is the planning half.

#include <optional>
#include <vector>

#include "DemoCore/documents/RenderDocument.h"
#include "DemoCore/documents/TakeLog.h"
#include "DemoCore/geometry/Geometry.h"
#include "RenderCore/RenderOutput.h"

namespace clipmoor::Redactor {

struct Region {
    Rect rect;
    // Raw take times; an absent end is open.
    std::optional<double> fromMs;
    std::optional<double> toMs;
    RedactRegion::Style style = RedactRegion::Style::blur;

    // Active in the raw window [a, b] when it starts by b and ends at a or later.
    bool isActive(double fromRawMs, double toRawMs) const;

    bool operator==(const Region&) const = default;
};

// Pixels per point of a take's recording: the display's width ratio when its size is known, else its
// scale; a log without a display uses the display guessed from its target.
double pointScale(const TakeLog& log, double sourceWidth);

// The document's regions, normalised for an image of `sourceSize` pixels.
std::vector<Region> regions(const RenderDocument& document, const TakeLog& log, Size sourceSize);
// The same with a known normaliser (the plan's point scale and movie size).
std::vector<Region> regions(const RenderDocument& document, const RenderNormalizer& normalize);

}  // namespace clipmoor::Redactor
