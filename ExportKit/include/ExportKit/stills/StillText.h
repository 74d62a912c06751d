#pragma once
// Bold interface text on a still canvas: the headline of a marketing still, the header and the frame
// labels of the storyboard sheet. Set with pango over the render core's private font set (Inter Bold),
// so a still looks the same on every machine; lines sit 1.12 × the size apart.

#include <optional>
#include <string>

#include "DemoCore/geometry/Geometry.h"
#include "ExportKit/stills/StillComposer.h"
#include "RenderCore/Background.h"

namespace clipmoor::StillComposer {

// Text ready for layout: what to set and how.
struct HeadlineText {
    std::string text;
    RGBA color;
    bool centered = false;
    double size = 12;
};

HeadlineText headlineText(std::string text, RGBA color, bool centered, double size);

// The frame the text needs when set `width` pixels wide with unlimited height (the widest line and
// the height of all lines). None when it cannot be set (no font, a size or width that is not
// positive).
std::optional<Size> suggestedSize(const HeadlineText& text, double width);

// Draws the text set `width` pixels wide, the top of its first line at `top` (canvas pixels, origin
// at the top left), lines aligned within [x, x + width). False when the text cannot be set.
bool drawText(Canvas& canvas, const HeadlineText& text, double x, double top, double width);

// Draws the text as one line with its baseline starting at (x, baseline). With a maximum width, a
// line wider than that is cut at the end and closed with "…" in the same size and colour, so that it
// fits. False when the text cannot be set.
bool drawLine(Canvas& canvas, const HeadlineText& text, double x, double baseline,
              std::optional<double> maxWidth = std::nullopt);

// The one-line text as `drawLine` would set it within `maxWidth`: whole, or cut and closed with "…".
std::string fittedLine(const HeadlineText& text, double maxWidth);

}  // namespace clipmoor::StillComposer
