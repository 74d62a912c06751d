/*
 * Computes caption font size, text width and box position from fractions of the output size,
 * without checking their ranges.
 */
#include "Captions/CaptionLayout.h"

#include <algorithm>
#include <cmath>

namespace clipmoor {

double CaptionLayout::fontSize(double width, double height) const {
    return std::round(std::min(width, height) * fontScale);
}

double CaptionLayout::maxTextWidth(double width) const {
    return width * (1 - safeArea.left - safeArea.right) * maxWidth;
}

Rect CaptionLayout::frame(double width, double height, bool top, double canvasWidth, double canvasHeight,
                          double minTop) const {
    const double x =
        ((1 - safeArea.left - safeArea.right) * canvasWidth - width) / 2 + canvasWidth * safeArea.left;
    // minTop has no effect on bottom captions. With defaults, a box 100 high on a 1920 canvas gets
    // 1766.4 - 100, rounded to 1666.
    const double y =
        top ? std::max(canvasHeight * safeArea.top, minTop) : canvasHeight * (1 - safeArea.bottom) - height;
    return Rect(std::round(x), std::round(y), width, height);
}

}  // namespace clipmoor
