// Hiding regions on pixels. A region never shows its source pixels once it is active: if the blur or
// the mosaic fails part-way (scratch memory), the whole box gets the solid fill, which needs none.

#include <algorithm>
#include <cmath>
#include <new>

#include "RenderCore/Redactor.h"
#include "RenderCore/RenderPlan.h"

namespace clipmoor::Redactor {
namespace {

// Blur: mosaic cell and blur sigma as a share of the box's shorter side, with their floors.
constexpr double blurShare = 0.25;
constexpr double blurSmallestCell = 12;
constexpr double blurSmallestSigma = 10;
// Pixelate: cells of the shorter side over this, at least the floor.
constexpr double pixelateDivisor = 5;
constexpr double pixelateSmallestCell = 10;

thread_local int kernelFailures = 0;

void failIfForced() {
    if (kernelFailures > 0)
        throw std::bad_alloc();
}

void hide(const Region& region, pixels::MutableImageView image, const pixels::PixelRect& box) {
    const double side = std::min(box.width, box.height);
    try {
        switch (region.style) {
            case RedactRegion::Style::blur: {
                const double c = blurShare * side;
                failIfForced();
                pixellate(image, box, std::max(blurSmallestCell, c));
                gaussianBlur(image.sub(box), std::max(blurSmallestSigma, c), pixels::Edge::extend);
                return;
            }
            case RedactRegion::Style::pixelate:
                failIfForced();
                pixellate(image, box, std::max(pixelateSmallestCell, side / pixelateDivisor));
                return;
            case RedactRegion::Style::solid:
                break;
        }
    } catch (...) {
        // Falls through to the solid fill, which covers whatever the kernel left half done.
    }
    averageFill(image, box);
}

void hideAll(const std::vector<Region>& regions, pixels::MutableImageView image, auto&& isActive) {
    for (std::size_t i = 0; i < regions.size(); ++i) {
        if (!isActive(i))
            continue;
        if (const auto box = pixelRect(regions[i], image.width, image.height))
            hide(regions[i], image, *box);
    }
}

}  // namespace

std::optional<pixels::PixelRect> pixelRect(const Region& region, int width, int height) {
    const double W = width;
    const double H = height;
    const Rect r = region.rect;
    const pixels::PixelRect outward = pixels::enclosing(Rect(W * r.x, H * r.y, W * r.width, H * r.height));
    const pixels::PixelRect box = pixels::intersection(outward, {0, 0, width, height});
    if (box.width < 1 || box.height < 1)
        return std::nullopt;
    return box;
}

void pixellate(pixels::MutableImageView image, const pixels::PixelRect& box, double cell) {
    pixels::pixellate(image, box, cell, box.x, box.maxY());
}

void averageFill(pixels::MutableImageView image, const pixels::PixelRect& box) {
    pixels::Pixel colour = pixels::unpremultiplied(pixels::areaAverage(image.view(), box));
    colour.a = 255;
    pixels::fill(image, box, colour);
}

void apply(const std::vector<Region>& regions, pixels::MutableImageView image, double fromMs, double toMs) {
    hideAll(regions, image, [&](std::size_t i) { return regions[i].isActive(fromMs, toMs); });
}

void applyFrame(const RenderPlan& plan, pixels::MutableImageView frame, double outMs) {
    const std::vector<std::size_t> active = plan.activeRedactions(outMs);
    hideAll(plan.redactions, frame,
            [&](std::size_t i) { return std::find(active.begin(), active.end(), i) != active.end(); });
}

Bitmap redact(Bitmap still, const std::vector<Region>& regions, double atMs) {
    apply(regions, pixels::MutableImageView::of(still), atMs, atMs);
    return still;
}

ScopedKernelFailure::ScopedKernelFailure() {
    ++kernelFailures;
}
ScopedKernelFailure::~ScopedKernelFailure() {
    --kernelFailures;
}

}  // namespace clipmoor::Redactor
