#pragma once
// Boxes of private data to hide in every output, as fractions of the recording's frame (origin top
// left), active during a raw time window. The manual boxes come first, then the automatic findings of
// the selected kinds. A box is hidden by a blurred mosaic, a mosaic or a solid fill of its average
// colour. Hiding never leaks: when a kernel fails inside a box, the box gets the solid fill.

#include <optional>
#include <vector>

#include "DemoCore/documents/RenderDocument.h"
#include "DemoCore/documents/TakeLog.h"
#include "DemoCore/geometry/Geometry.h"
#include "MediaIO/Bitmap.h"
#include "RenderCore/Pixels.h"
#include "RenderCore/RenderOutput.h"

namespace clipmoor {
struct RenderPlan;
}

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

// A region's box in whole pixels of a width × height image (edges rounded outwards, clipped to the
// image); none when nothing of at least one pixel by one pixel is left.
std::optional<pixels::PixelRect> pixelRect(const Region& region, int width, int height);

// Mosaic of a box with cells lined up on its bottom-left corner.
void pixellate(pixels::MutableImageView image, const pixels::PixelRect& box, double cell);
// The box filled with its average colour, made opaque.
void averageFill(pixels::MutableImageView image, const pixels::PixelRect& box);

// Hides, in place and in list order, every region active in the raw window [fromMs, toMs]; each
// region works on the image as the earlier ones left it.
void apply(const std::vector<Region>& regions, pixels::MutableImageView image, double fromMs, double toMs);
// The plan's regions hidden on the frame shown at an output time: those active from one output frame
// before it to one after it (in raw time).
void applyFrame(const RenderPlan& plan, pixels::MutableImageView frame, double outMs);
// A still at a raw time: the same bitmap, untouched, when no region is active then; otherwise the
// bitmap with the active regions hidden.
Bitmap redact(Bitmap still, const std::vector<Region>& regions, double atMs);

// While one lives, the blur and mosaic kernels of the redaction fail on this thread as they would
// when memory runs out. For tests of the solid-fill fallback.
class ScopedKernelFailure {
  public:
    ScopedKernelFailure();
    ~ScopedKernelFailure();
    ScopedKernelFailure(const ScopedKernelFailure&) = delete;
    ScopedKernelFailure& operator=(const ScopedKernelFailure&) = delete;
};

}  // namespace clipmoor::Redactor
