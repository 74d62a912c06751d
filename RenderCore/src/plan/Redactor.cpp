/*
 * Turns the document's hidden boxes into normalised regions, each with a style and optional raw
 * time limits, and tests whether a region overlaps a span of raw time.
 */
#include "RenderCore/Redactor.h"

namespace clipmoor::Redactor {

// An absent limit leaves that side open, and both ends are inclusive: a region from 1000 to 2000
// is active for a span of 2000 to 2033.
bool Region::isActive(double fromRawMs, double toRawMs) const {
    return (!fromMs || *fromMs <= toRawMs) && (!toMs || *toMs >= fromRawMs);
}

double pointScale(const TakeLog& log, double sourceWidth) {
    const TakeDisplay display = log.display.value_or(TakeDisplay::inferredFrom(log.target));
    return display.pixelsPerPoint(sourceWidth);
}

std::vector<Region> regions(const RenderDocument& document, const TakeLog& log, Size sourceSize) {
    return regions(document, RenderNormalizer{pointScale(log, sourceSize.width), sourceSize});
}

std::vector<Region> regions(const RenderDocument& document, const RenderNormalizer& normalize) {
    std::vector<Region> out;
    for (const RedactRegion& region : document.redactionRegions().value_or(std::vector<RedactRegion>{}))
        out.push_back({normalize.rect(region.rect), region.fromMs, region.toMs,
                       region.style.value_or(RedactRegion::Style::blur)});
    return out;
}

}  // namespace clipmoor::Redactor
