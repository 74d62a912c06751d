#pragma once
// Where captions may go on an output and how large they are drawn.

#include <tuple>

#include "DemoCore/geometry/Geometry.h"
#include "DemoCore/json/JSONCoding.h"

namespace clipmoor {

// Fractions of the output kept clear of captions: top and bottom of its height, left and right of its
// width.
struct SafeArea {
    double top = 0.05;
    double bottom = 0.08;
    double left = 0.05;
    double right = 0.05;

    // `default` is spelt `standard` in code: top 0.05, bottom 0.08, left and right 0.05.
    static constexpr SafeArea standard() { return SafeArea{}; }

    bool operator==(const SafeArea&) const = default;

    static auto jsonFields() {
        return std::tuple{json::field("top", &SafeArea::top), json::field("bottom", &SafeArea::bottom),
                          json::field("left", &SafeArea::left), json::field("right", &SafeArea::right)};
    }
};

struct CaptionLayout {
    SafeArea safeArea;
    // The caption font size as a fraction of the output's shorter side.
    double fontScale = 0.045;
    // The fraction of the safe width a caption may take.
    double maxWidth = 0.9;

    // The base font size in pixels, rounded to a whole number (halves away from zero).
    double fontSize(double width, double height) const;
    double maxTextWidth(double width) const;
    // The box of a caption of the given size on an output of the given size: centred in the safe width,
    // at the top safe line (or minTop, if lower) or with its bottom edge on the bottom safe line. The
    // position is rounded to whole pixels.
    Rect frame(double width, double height, bool top, double canvasWidth, double canvasHeight,
               double minTop = 0) const;

    bool operator==(const CaptionLayout&) const = default;

    static auto jsonFields() {
        return std::tuple{json::field("safe_area", &CaptionLayout::safeArea),
                          json::field("font_scale", &CaptionLayout::fontScale),
                          json::field("max_width", &CaptionLayout::maxWidth)};
    }
};

}  // namespace clipmoor
