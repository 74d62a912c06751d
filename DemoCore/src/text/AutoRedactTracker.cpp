/*
 * Turns sampled sightings of text that must be hidden into rectangles with start and end times.
 * Each hit in a snapshot becomes a region that begins no later than the previous sample and lasts
 * until the next one, its rectangle padded, clipped to the bounds and rounded outward. The regions
 * are then sorted by start time and folded together where the same kind appears in nearly the same
 * place without a gap in time. Snapshots must be in ascending time order, because neighbours
 * supply the start and end times.
 */
#include "DemoCore/text/AutoRedactTracker.h"

#include <algorithm>
#include <cmath>

namespace clipmoor::AutoRedactTracker {
namespace {

struct Edges {
    double left, top, right, bottom;
};

Edges edgesOf(const Rect& r) {
    return {r.x, r.y, r.x + r.width, r.y + r.height};
}
Rect rectOf(const Edges& e) {
    return Rect(e.left, e.top, e.right - e.left, e.bottom - e.top);
}

// Rounds outward so that no fraction of the clipped area is lost: a span from 10.3 to 15.5 becomes
// 10 to 16. A sighting outside the bounds is clipped to zero width or height, never to a negative
// size.
Rect prepared(const Rect& sighting, const std::optional<Rect>& bounds) {
    Rect padded(sighting.x - padding, sighting.y - padding, sighting.width + 2 * padding,
                sighting.height + 2 * padding);
    if (bounds) {
        Edges p = edgesOf(padded);
        Edges b = edgesOf(*bounds);
        double left = std::max(p.left, b.left);
        double top = std::max(p.top, b.top);
        double right = std::min(p.right, b.right);
        double bottom = std::min(p.bottom, b.bottom);
        padded = Rect(left, top, std::max(0.0, right - left), std::max(0.0, bottom - top));
    }
    double x = std::floor(padded.x);
    double y = std::floor(padded.y);
    return Rect(x, y, std::ceil(padded.x + padded.width) - x, std::ceil(padded.y + padded.height) - y);
}

Rect unionOf(const Rect& a, const Rect& b) {
    Edges x = edgesOf(a), y = edgesOf(b);
    return rectOf({std::min(x.left, y.left), std::min(x.top, y.top), std::max(x.right, y.right),
                   std::max(x.bottom, y.bottom)});
}

double area(const Rect& r) {
    return r.width * r.height;
}

// The overlap's area when the two overlap with positive width and height, else 0.
double overlapArea(const Rect& a, const Rect& b) {
    Edges x = edgesOf(a), y = edgesOf(b);
    double width = std::min(x.right, y.right) - std::max(x.left, y.left);
    double height = std::min(x.bottom, y.bottom) - std::max(x.top, y.top);
    return width > 0 && height > 0 ? width * height : 0;
}

// The overlap is measured against the larger area, so a small box inside a big one is not the same
// thing: 10x10 inside 20x20 shares 100, below 0.6 * 400 = 240. The time test looks one way only
// and relies on regions arriving in order of fromMs; regions that just touch in time still match.
bool sameThing(const AutoRedact::Found& earlier, const AutoRedact::Found& later) {
    if (earlier.kind != later.kind)
        return false;
    double shared = overlapArea(earlier.rect, later.rect);
    if (shared <= 0)
        return false;
    if (shared < 0.6 * std::max(area(earlier.rect), area(later.rect)))
        return false;
    return later.fromMs <= earlier.toMs;
}

}  // namespace

std::vector<AutoRedact::Found> regions(const std::vector<Snapshot>& snapshots, std::optional<Rect> bounds,
                                       double durationMs, double leadMs) {
    std::vector<AutoRedact::Found> found;
    for (std::size_t i = 0; i < snapshots.size(); ++i) {
        const Snapshot& snapshot = snapshots[i];
        if (snapshot.hits.empty())
            continue;
        // The first sample's hits count from 0, as no earlier sample shows when they appeared.
        // With samples at 0, 500 and 1000 and a lead of 200, a hit at 1000 starts at min(800, 500)
        // = 500.
        double from = 0;
        if (i > 0) {
            from = snapshot.tMs - leadMs;
            // A lead shorter than the gap between samples would leave the text visible from the
            // previous sample until the lead starts.
            from = std::min(from, snapshots[i - 1].tMs);
            // Written as a negation so that NaN becomes 0 as well as negative times.
            if (!(from >= 0))
                from = 0;
        }
        double to = i + 1 < snapshots.size() ? snapshots[i + 1].tMs : std::max(durationMs, snapshot.tMs);
        for (const Hit& hit : snapshot.hits) {
            Rect rect = prepared(hit.rect, bounds);
            // Text with the same kind and key may have moved since the previous sample, so the
            // region covers both positions.
            if (i > 0) {
                const auto& previous = snapshots[i - 1].hits;
                auto match = std::find_if(previous.begin(), previous.end(), [&](const Hit& earlier) {
                    return earlier.kind == hit.kind && earlier.key == hit.key;
                });
                if (match != previous.end())
                    rect = unionOf(rect, prepared(match->rect, bounds));
            }
            found.push_back(AutoRedact::Found{hit.kind, rect, from, to});
        }
    }

    std::stable_sort(found.begin(), found.end(), [](const AutoRedact::Found& a, const AutoRedact::Found& b) {
        if (a.fromMs != b.fromMs)
            return a.fromMs < b.fromMs;
        if (a.rect.y != b.rect.y)
            return a.rect.y < b.rect.y;
        return a.rect.x < b.rect.x;
    });
    std::vector<AutoRedact::Found> merged;
    for (const auto& region : found) {
        // The search runs from the newest region back. A match widens that region's rectangle, and
        // later sightings are compared with the widened one.
        auto target = std::find_if(merged.rbegin(), merged.rend(), [&](const AutoRedact::Found& earlier) {
            return sameThing(earlier, region);
        });
        if (target == merged.rend()) {
            merged.push_back(region);
        } else {
            target->toMs = std::max(target->toMs, region.toMs);
            target->rect = unionOf(target->rect, region.rect);
        }
    }
    return merged;
}

}  // namespace clipmoor::AutoRedactTracker
