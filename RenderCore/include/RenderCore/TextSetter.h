#pragma once
// Measuring set text for sprites. Text is always set as plain text, never read as markup, so a caption
// "<b>x</b>" or "a & b" is measured exactly as written. Sizes are output pixels.

#include <optional>
#include <string_view>

#include "Captions/CaptionLook.h"
#include "DemoCore/geometry/Geometry.h"
#include "MediaIO/Bitmap.h"

namespace clipmoor {

enum class FontFamily {
    // The interface font (Inter), with DejaVu Sans for characters it lacks.
    system,
    // What a missing system font falls back to; DejaVu Sans stands in for it.
    helvetica,
    monospaced,
};

enum class TextAlignment { left, center };

struct TextStyle {
    FontFamily family = FontFamily::system;
    CaptionWeight weight = CaptionWeight::regular;
    // Pixels.
    double size = 12;
    TextAlignment alignment = TextAlignment::center;
    // Distance between baselines as a multiple of the font's line height; 0 keeps the font's own.
    double lineHeightMultiple = 0;

    bool operator==(const TextStyle&) const = default;
};

class TextSetter {
  public:
    virtual ~TextSetter() = default;

    // The size of the text set within wrapWidth pixels (lines break at words, inside a word only when
    // it alone is wider), height unlimited: the widest line and the height of all lines. Empty text
    // measures 0 by 0. None when the text cannot be set (no font loaded, a size or width that is not a
    // positive finite number). Invalid UTF-8 is measured with replacement characters.
    virtual std::optional<Size> measure(std::string_view text, const TextStyle& style,
                                        double wrapWidth) const = 0;

    // Draws the text set exactly as `measure` sets it, in `color` (straight alpha), the top-left corner
    // of its measured box at `origin` in `target`; lines are aligned inside that box. False when the text
    // cannot be set, or when this setter only measures.
    virtual bool draw(Bitmap& target, Point origin, std::string_view text, const TextStyle& style,
                      double wrapWidth, const CaptionColor& color) const {
        (void)target, (void)origin, (void)text, (void)style, (void)wrapWidth, (void)color;
        return false;
    }
};

}  // namespace clipmoor
