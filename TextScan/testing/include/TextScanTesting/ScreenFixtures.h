#pragma once
// App-like screens drawn with pango in the bundled Inter font, for judging text recognition: a title
// and rows of a grey label over a value, light or dark, at a given size in points and pixels per
// point. Each value's true box (its ink, in points) comes back with the picture.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "DemoCore/documents/Redaction.h"
#include "DemoCore/geometry/Geometry.h"

namespace clipmoor::testing {

struct ScreenRow {
    std::string label;
    std::string value;
    std::optional<SensitiveKind> kind;  // what the value is, if private
};

struct ScreenSpec {
    double widthPt = 393;
    double heightPt = 852;
    double scale = 3;  // pixels per point
    bool dark = false;
    std::string title = "Account";
    std::vector<ScreenRow> rows;
    int sizeShift = 0;  // turns the cycle of value sizes (11, 13, 15, 17 pt)
};

struct PlacedText {
    ScreenRow row;
    Rect box;  // ink, in points
    double sizePt = 0;
};

// Draws the screen into a PNG of widthPt × scale by heightPt × scale pixels. Values are set at the
// largest size of the cycle's that fits the width (never below 11 pt). Throws std::runtime_error
// when the screen cannot be drawn or a value does not fit.
std::vector<PlacedText> drawScreen(const ScreenSpec& spec, const std::filesystem::path& png);

// Encodes still PNGs to H.264 (yuv420p, padded to even sizes) with the ffmpeg command line, each shown
// for `secondsEach`, at 30 fps.
void encodeScreens(const std::vector<std::filesystem::path>& pngs, double secondsEach,
                   const std::filesystem::path& movie);

}  // namespace clipmoor::testing
