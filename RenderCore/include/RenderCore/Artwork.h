#pragma once
// The sprites of a plan: every caption, card and the Mac pointer is set once per plan into a small
// bitmap that the frame renderer only places and blends. This half sets the text and fixes each
// sprite's pixel size, its place on the output and how it is drawn (text boxes, corner radius, accent
// bar), so the drawing half paints exactly these frames. Output pixels, origin top left, y down; text
// boxes inside a sprite likewise from the sprite's top-left corner.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Captions/CaptionCue.h"
#include "Captions/CaptionLayout.h"
#include "Captions/CaptionLook.h"
#include "DemoCore/geometry/Geometry.h"
#include "DemoCore/json/JSONValue.h"
#include "DemoCore/text/SoundText.h"
#include "RenderCore/RenderOutput.h"
#include "RenderCore/TextSetter.h"

namespace clipmoor {

// One block of text inside a sprite.
struct SpriteText {
    std::string text;
    TextStyle style;
    double wrapWidth = 0;
    CaptionColor color = CaptionColor::white();
    // Where the text is drawn, its measured size rounded up to whole pixels.
    Rect box;

    bool operator==(const SpriteText&) const = default;
};

// Everything needed to draw one sprite bitmap.
struct SpriteArt {
    enum class Kind { pill, caption, card };

    Kind kind = Kind::pill;
    // Whole pixels.
    Size size;
    // Filled over the whole bitmap as a rounded rectangle; none draws no box.
    std::optional<CaptionColor> fill;
    double cornerRadius = 0;
    // The lower-third accent bar at the left edge, inside the rounded box.
    double accentWidth = 0;
    // The font size the sprite's main text is set at.
    double fontSize = 0;
    // Drawn with a soft shadow below the text (texts without a box and cards).
    bool textShadow = false;
    std::vector<SpriteText> texts;

    bool operator==(const SpriteArt&) const = default;
};

struct Sprite {
    // Always the bitmap's own pixel size: sprites are placed, never scaled.
    Rect frame;
    SpriteArt art;

    bool operator==(const Sprite&) const = default;
};

// {"frame": [x, y, w, h], "kind", "font_size", "texts": [...]} as the plan tool prints it.
JSONValue toJSON(const Sprite& sprite);

struct Artwork {
    // The strip between the bottom of a decorated recording and the bottom safe line; lower < upper.
    struct Below {
        double lower = 0;
        double upper = 0;
        bool operator==(const Below&) const = default;
    };

    // One entry per cue and per card, in their order, so a sprite is found by its cue's or card's
    // index; an entry is absent when its bitmap cannot be made.
    std::vector<std::optional<Sprite>> captions;
    std::vector<std::optional<Sprite>> cards;
    // The pointer bitmap's size; absent when the plan shows no pointer.
    std::optional<Size> cursor;

    // bands: indexed like the cues, the place the keyboard pass reserved; a short list means no band.
    // cursorSize: the pointer's height in pixels, absent for no pointer. Never fails.
    static Artwork make(const TextSetter& setter, const RenderOutput& output,
                        const std::vector<CaptionCue>& cues, std::optional<double> cursorSize,
                        const std::vector<std::optional<Rect>>& bands, const CaptionLayout& layout,
                        std::optional<Below> below, const std::vector<TextCard>& cards);

    // The default caption pill: bold white text, centred, on a rounded box of `fill`.
    static std::optional<SpriteArt> pill(const TextSetter& setter, std::string_view text, double fontSize,
                                         double maxWidth, CaptionColor fill = CaptionColor::shade());
    // A caption of any other look.
    static std::optional<SpriteArt> captionImage(const TextSetter& setter, std::string_view text,
                                                 const CaptionLook& look, double fontSize, double maxWidth);
    // A title or end card; its frame centres it on the output.
    static std::optional<Sprite> card(const TextSetter& setter, std::string_view title,
                                      const std::optional<std::string>& subtitle, double width,
                                      double height);
    // The pointer arrow's bitmap size for a pointer `height` pixels tall.
    static std::optional<Size> cursorImage(double height);
    // The interface font of a caption weight (regular, medium, semibold, bold, heavy: Inter 400 to 800).
    static TextStyle font(CaptionWeight weight, double size);

    bool operator==(const Artwork&) const = default;
};

}  // namespace clipmoor
