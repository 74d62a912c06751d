#pragma once
// Synthetic pictures, pixel probes and error texts for the still and sheet tests.

#include <cmath>
#include <cstdint>
#include <functional>
#include <string>

#include "DemoCore/errors/ToolError.h"
#include "MediaIO/Bitmap.h"

namespace clipmoor::stilltest {

struct Colour {
    int red = 0;
    int green = 0;
    int blue = 0;
};

inline Bitmap solid(int width, int height, Colour c) {
    Bitmap bitmap(width, height);
    for (int y = 0; y < height; ++y) {
        std::uint8_t* row = bitmap.row(y);
        for (int x = 0; x < width; ++x) {
            row[4 * x] = static_cast<std::uint8_t>(c.blue);
            row[4 * x + 1] = static_cast<std::uint8_t>(c.green);
            row[4 * x + 2] = static_cast<std::uint8_t>(c.red);
            row[4 * x + 3] = 255;
        }
    }
    return bitmap;
}

// Rows [from, to) of the picture in another colour.
inline void paintRows(Bitmap& bitmap, int from, int to, Colour c) {
    for (int y = from; y < to; ++y) {
        std::uint8_t* row = bitmap.row(y);
        for (int x = 0; x < bitmap.width(); ++x) {
            row[4 * x] = static_cast<std::uint8_t>(c.blue);
            row[4 * x + 1] = static_cast<std::uint8_t>(c.green);
            row[4 * x + 2] = static_cast<std::uint8_t>(c.red);
        }
    }
}

inline Colour at(const Bitmap& bitmap, double x, double y) {
    const std::uint8_t* p = bitmap.row(static_cast<int>(y)) + 4 * static_cast<int>(x);
    return Colour{p[2], p[1], p[0]};
}

// Within a couple of levels of each other on every channel.
inline bool near(Colour a, Colour b, int tolerance = 3) {
    return std::abs(a.red - b.red) <= tolerance && std::abs(a.green - b.green) <= tolerance &&
           std::abs(a.blue - b.blue) <= tolerance;
}

inline double luma(Colour c) {
    return (0.2126 * c.red + 0.7152 * c.green + 0.0722 * c.blue) / 255;
}

// "<code>: <hint>" of the ToolError the call throws, or "no error".
inline std::string errorOf(const std::function<void()>& call) {
    try {
        call();
    } catch (const ToolError& error) {
        return error.code + ": " + error.hint;
    }
    return "no error";
}

}  // namespace clipmoor::stilltest
