#pragma once
// The caption look and card sections of the take editor as plain values: the option tables of the
// pickers, what each control shows for a document, and a picked colour as the hex text stored in
// render.json. The sections hold no state of their own: they read this from the model's document at
// every drawing and change it through the review model's caption-look edits.

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "Captions/CaptionLook.h"
#include "DemoCore/documents/RenderDocument.h"

namespace clipmoor {

struct CaptionOption {
    std::string_view tag;  // the value stored in the style
    std::string_view label;
};

inline constexpr std::array<CaptionOption, 4> captionStyleOptions{
    {{"pill", "Pill"}, {"plain", "Plain"}, {"bold", "Bold"}, {"lower_third", "Lower third"}}};
inline constexpr std::array<CaptionOption, 4> captionPositionOptions{
    {{"auto", "Automatic"}, {"top", "Top"}, {"center", "Center"}, {"bottom", "Bottom"}}};
inline constexpr std::array<CaptionOption, 4> captionSizeOptions{
    {{"s", "S"}, {"m", "M"}, {"l", "L"}, {"xl", "XL"}}};
inline constexpr std::array<CaptionOption, 5> captionWeightOptions{{{"regular", "Regular"},
                                                                    {"medium", "Medium"},
                                                                    {"semibold", "Semibold"},
                                                                    {"bold", "Bold"},
                                                                    {"heavy", "Heavy"}}};

// What the background switch writes when turned on: the standard shade as stored.
inline constexpr std::string_view captionBackgroundOn = "#000000B8";
inline constexpr std::string_view captionBackgroundOff = "none";

// "#RRGGBB", with "AA" appended when the colour is not opaque (alpha below 0.995). Components are
// clamped to 0..1 first (a colour from another space may reach past them; not-a-number counts as 0,
// an alpha that is not a number as opaque) and truncated towards zero.
std::string captionColorHex(const CaptionColor& color);

// What the Look section shows for a document.
struct CaptionLookForm {
    // The stored values, or the defaults "pill", "auto", "m"; a value the pickers do not offer is
    // shown as it is (the picker then selects nothing).
    std::string preset;
    std::string position;
    std::string size;
    // The look's weight; without a look, the stored weight or "bold".
    std::string weight;
    CaptionColor text;
    // The switch: on when the look draws a background. The colour row shows only then, with the
    // stored colour when it parses, else the standard shade.
    bool background = false;
    std::optional<CaptionColor> backgroundColor;
    // The document has a caption style (the reset button shows).
    bool canReset = false;
    // The style gives no look (unknown value, unparsable colour, too little contrast).
    bool warning = false;

    static CaptionLookForm of(const RenderDocument& document);
};

}  // namespace clipmoor
