#pragma once
// Reading a window's picture for text that was cut: whether a line of painted text ends in an
// ellipsis, told from its pixels. Ink is a pixel unlike the colour of a clear spot of the same row.

#include <QImage>
#include <cmath>
#include <cstdlib>

namespace clipmoor::testing {

inline bool sameColour(QRgb a, QRgb b) {
    return std::abs(qRed(a) - qRed(b)) <= 8 && std::abs(qGreen(a) - qGreen(b)) <= 8 &&
           std::abs(qBlue(a) - qBlue(b)) <= 8 && std::abs(qAlpha(a) - qAlpha(b)) <= 8;
}

// Whether the text on the line whose baseline is at `baseline` ends in an ellipsis: its last inked
// columns left of `right` hold dots on the baseline and nothing where letters rise above it. Row by
// row, ink is what differs from the pixel at `clearX`, left of the text.
inline bool endsInEllipsis(const QImage& image, int clearX, int right, int baseline) {
    const auto ink = [&](int x, int y) { return !sameColour(image.pixel(x, y), image.pixel(clearX, y)); };
    int last = -1;
    for (int x = right - 1; x > clearX && last < 0; --x)
        for (int y = baseline - 8; y <= baseline && last < 0; ++y)
            if (ink(x, y))
                last = x;
    if (last < 0)
        return false;
    bool dot = false;
    for (int x = last - 1; x <= last; ++x) {
        for (int y = baseline - 7; y <= baseline - 4; ++y)
            if (ink(x, y))
                return false;
        for (int y = baseline - 3; y <= baseline; ++y)
            dot = dot || ink(x, y);
    }
    return dot;
}

}  // namespace clipmoor::testing
