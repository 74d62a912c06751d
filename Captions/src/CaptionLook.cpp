/*
 * Turns a textual caption style into a look and refuses one whose text would be hard to read.
 * fromStyle parses each field, fills gaps from the preset and ends with validateContrast, which
 * judges the ratio from contrastRatio. Bad input leaves through refuse as a ToolError. A look
 * built directly with the constructor is not checked until validateContrast is called on it.
 */
#include "Captions/CaptionLook.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "DemoCore/errors/ToolError.h"
#include "DemoCore/text/UnicodeText.h"

namespace clipmoor {
namespace {

// The luminance of the sRGB grey 0.2 (about #333333): the video a caption without a box is judged on.
constexpr double darkVideoLuminance = 0.033104766570885055;

// Never returning is what lets parsed end without a value and lets fromStyle dereference a colour
// right after its check.
[[noreturn]] void refuse(std::string message) {
    throw ToolError(std::string(codes::badRequest), std::move(message));
}

// An absent text gives `missing`, while an unknown one is refused. Matching ignores case, but the
// message quotes the text as it was given and lists `cases` in array order.
template <class E, std::size_t N>
E parsed(const std::optional<std::string>& text, std::string_view field, const std::array<E, N>& cases,
         E missing) {
    if (!text)
        return missing;
    if (auto value = json::enumFromString<E>(unicode::lowercased(*text)))
        return *value;
    std::string list;
    for (E value : cases) {
        if (!list.empty())
            list += ", ";
        list += json::toString(value);
    }
    refuse(fmt::format("caption_style.{} \"{}\" is unknown; use {}.", field, *text, list));
}

// Not-a-number stays not-a-number, whichever side it is on.
double contrastWith(const CaptionColor& color, double luminance) {
    const double own = color.luminance();
    if (std::isnan(own) || std::isnan(luminance))
        return std::nan("");
    return (std::max(own, luminance) + 0.05) / (std::min(own, luminance) + 0.05);
}

// std::min(5.0, NaN) would return 5 and hide a failed calculation, so NaN is tested first.
double worse(double a, double b) {
    return std::isnan(a) || std::isnan(b) ? std::nan("") : std::min(a, b);
}

}  // namespace

double fontScale(CaptionSize size) {
    switch (size) {
        case CaptionSize::s:
            return 0.8;
        case CaptionSize::m:
            return 1.0;
        case CaptionSize::l:
            return 1.25;
        case CaptionSize::xl:
            return 1.55;
    }
    return 1.0;
}

// Only the weight falls back to the preset here. A missing background means no box, so callers who
// want the preset's box must pass defaultBackground.
CaptionLook::CaptionLook(CaptionPreset preset, CaptionPosition position, CaptionSize size,
                         std::optional<CaptionWeight> weight, CaptionColor text,
                         std::optional<CaptionColor> background)
    : preset(preset),
      position(position),
      size(size),
      weight(weight.value_or(defaultWeight(preset))),
      text(text),
      background(background) {}

CaptionWeight CaptionLook::defaultWeight(CaptionPreset preset) {
    return preset == CaptionPreset::bold ? CaptionWeight::heavy : CaptionWeight::bold;
}

std::optional<CaptionColor> CaptionLook::defaultBackground(CaptionPreset preset) {
    switch (preset) {
        case CaptionPreset::pill:
            return CaptionColor::shade();
        case CaptionPreset::lowerThird:
            return CaptionColor::panel();
        case CaptionPreset::plain:
        case CaptionPreset::bold:
            return std::nullopt;
    }
    return std::nullopt;
}

double CaptionLook::presetScale() const {
    return preset == CaptionPreset::bold ? 1.3 : 1.0;
}

double CaptionLook::fontScale() const {
    // The qualifier is needed because this member hides the free function of the same name. An xl
    // look with preset `bold` gives 1.55 * 1.3 = 2.015.
    return clipmoor::fontScale(size) * presetScale();
}

CaptionLook CaptionLook::fromStyle(const std::optional<CaptionStyle>& style) {
    if (!style)
        return standard();
    // The preset must be read first, since the default weight and background depend on it.
    const auto preset = parsed(style->preset, "preset", allCaptionPresets, CaptionPreset::pill);
    const auto position =
        parsed(style->position, "position", allCaptionPositions, CaptionPosition::automatic);
    const auto size = parsed(style->size, "size", allCaptionSizes, CaptionSize::m);
    const auto weight = parsed(style->weight, "weight", allCaptionWeights, defaultWeight(preset));

    CaptionColor text = CaptionColor::white();
    if (style->textColor) {
        const auto color = CaptionColor::fromHex(*style->textColor);
        if (!color)
            refuse(fmt::format("caption_style.text_color \"{}\" is not a colour; use #RRGGBB.",
                               *style->textColor));
        text = *color;
    }
    std::optional<CaptionColor> background = defaultBackground(preset);
    if (style->background) {
        // "none" has to be caught before fromHex, which would return no colour for it and lead to
        // a refusal.
        if (unicode::lowercased(*style->background) == "none") {
            background.reset();
        } else {
            background = CaptionColor::fromHex(*style->background);
            // An unreadable colour must not pass on as an empty background, because that would
            // silently mean a caption without a box.
            if (!background) {
                refuse(fmt::format(
                    "caption_style.background \"{}\" is not a colour; use #RRGGBB, #RRGGBBAA or none.",
                    *style->background));
            }
        }
    }
    CaptionLook look(preset, position, size, weight, text, background);
    look.validateContrast();
    return look;
}

double CaptionLook::contrastRatio() const {
    if (!background)
        return contrastWith(text, darkVideoLuminance);
    // The video behind a translucent box is unknown, so its two extremes are tried. White text on
    // the shade scores 21 over black; over white the box becomes grey 0.28 and the ratio falls to
    // about 9.2, which is the result. For an opaque box both are equal. The text's own alpha plays
    // no part.
    const CaptionColor& b = *background;
    const CaptionColor overBlack{b.red * b.alpha, b.green * b.alpha, b.blue * b.alpha, 1};
    const CaptionColor overWhite{b.red * b.alpha + (1 - b.alpha), b.green * b.alpha + (1 - b.alpha),
                                 b.blue * b.alpha + (1 - b.alpha), 1};
    return worse(contrastWith(text, overBlack.luminance()), contrastWith(text, overWhite.luminance()));
}

void CaptionLook::validateContrast() const {
    const double ratio = contrastRatio();
    // The finiteness test comes with the comparison so that an infinite ratio is refused too;
    // exactly minimumContrast passes.
    if (std::isfinite(ratio) && ratio >= minimumContrast)
        return;
    // A ratio that is no number (colours outside any real range) reads as the worst possible, 1:1.
    const double shown = std::isfinite(ratio) ? ratio : 1.0;
    refuse(
        fmt::format("Caption text and background contrast is {:.1f}:1, below {:.0f}:1, so captions would be "
                    "hard to read. Use light text (#FFFFFF) on a dark background (#000000B8), dark text "
                    "(#111111) on a light opaque one (#FFFFFF), or omit the colours.",
                    shown, minimumContrast));
}

}  // namespace clipmoor
