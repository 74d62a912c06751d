#pragma once
// How a caption looks: preset, position, size, weight and colours. Styles arrive as text (the render
// document's `caption_style` and each caption's own style); a look is refused when its text would be
// hard to read.

#include <array>
#include <optional>
#include <string_view>
#include <tuple>
#include <utility>

#include "DemoCore/json/JSONCoding.h"
#include "DemoCore/text/SoundText.h"

namespace clipmoor {

enum class CaptionPreset { pill, plain, bold, lowerThird };
// `auto` is spelt `automatic` in code; its text is still "auto".
enum class CaptionPosition { automatic, top, center, bottom };
enum class CaptionSize { s, m, l, xl };
enum class CaptionWeight { regular, medium, semibold, bold, heavy };

// All cases in declaration order, the order in which messages list them.
inline constexpr std::array<CaptionPreset, 4> allCaptionPresets{
    CaptionPreset::pill, CaptionPreset::plain, CaptionPreset::bold, CaptionPreset::lowerThird};
inline constexpr std::array<CaptionPosition, 4> allCaptionPositions{
    CaptionPosition::automatic, CaptionPosition::top, CaptionPosition::center, CaptionPosition::bottom};
inline constexpr std::array<CaptionSize, 4> allCaptionSizes{CaptionSize::s, CaptionSize::m, CaptionSize::l,
                                                            CaptionSize::xl};
inline constexpr std::array<CaptionWeight, 5> allCaptionWeights{CaptionWeight::regular, CaptionWeight::medium,
                                                                CaptionWeight::semibold, CaptionWeight::bold,
                                                                CaptionWeight::heavy};

// s 0.8, m 1.0, l 1.25, xl 1.55.
double fontScale(CaptionSize size);

// sRGB components in 0..1.
struct CaptionColor {
    double red = 0;
    double green = 0;
    double blue = 0;
    double alpha = 1;

    static constexpr CaptionColor white() { return {1, 1, 1, 1}; }
    // Default background of `pill`.
    static constexpr CaptionColor shade() { return {0, 0, 0, 0.72}; }
    // Default background of `lowerThird`.
    static constexpr CaptionColor panel() { return {0.06, 0.07, 0.09, 0.82}; }
    // The accent bar of `lowerThird` captions.
    static constexpr CaptionColor accent() { return {0.2, 0.52, 1.0, 1.0}; }

    // "#RGB", "#RRGGBB" or "#RRGGBBAA" (the "#" optional, spaces and tabs around ignored); none when the
    // text is not such a colour.
    static std::optional<CaptionColor> fromHex(std::string_view text);

    // Relative luminance; alpha is ignored.
    double luminance() const;
    // Contrast ratio of the two luminances, 1 to 21.
    double contrast(const CaptionColor& other) const;
    // This colour composited over `base`.
    CaptionColor over(const CaptionColor& base) const;

    bool operator==(const CaptionColor&) const = default;

    static auto jsonFields() {
        return std::tuple{json::field("red", &CaptionColor::red), json::field("green", &CaptionColor::green),
                          json::field("blue", &CaptionColor::blue),
                          json::field("alpha", &CaptionColor::alpha)};
    }
};

struct CaptionLook {
    static constexpr double minimumContrast = 3.0;

    CaptionPreset preset = CaptionPreset::pill;
    CaptionPosition position = CaptionPosition::automatic;
    CaptionSize size = CaptionSize::m;
    CaptionWeight weight = CaptionWeight::bold;
    CaptionColor text = CaptionColor::white();
    // None draws the text without a box.
    std::optional<CaptionColor> background = CaptionColor::shade();

    CaptionLook() = default;
    // A missing weight takes the preset's default weight.
    CaptionLook(CaptionPreset preset, CaptionPosition position, CaptionSize size,
                std::optional<CaptionWeight> weight, CaptionColor text,
                std::optional<CaptionColor> background);

    // `default` is spelt `standard` in code: a white bold pill of size m on the shade, position auto.
    static CaptionLook standard() { return CaptionLook(); }

    // The look a style describes, the preset's defaults filling what it leaves out; no style gives the
    // standard look. Throws ToolError "bad_request" for an unknown value, a text that is not a colour, or
    // a look that fails the contrast check.
    static CaptionLook fromStyle(const std::optional<CaptionStyle>& style);

    static CaptionWeight defaultWeight(CaptionPreset preset);
    static std::optional<CaptionColor> defaultBackground(CaptionPreset preset);

    // 1.3 for the preset `bold`, else 1.
    double presetScale() const;
    // The size's scale times the preset's.
    double fontScale() const;
    // The worst contrast of the text against what it will be seen on: the background judged over black
    // and over white, or a dark grey video without a background.
    double contrastRatio() const;
    // Throws ToolError "bad_request" when the contrast ratio is below minimumContrast or not a number.
    void validateContrast() const;

    bool operator==(const CaptionLook&) const = default;

    static auto jsonFields() {
        return std::tuple{
            json::field("preset", &CaptionLook::preset), json::field("position", &CaptionLook::position),
            json::field("size", &CaptionLook::size),     json::field("weight", &CaptionLook::weight),
            json::field("text", &CaptionLook::text),     json::field("background", &CaptionLook::background)};
    }
};

namespace json {
template <>
struct EnumStrings<CaptionPreset> {
    static constexpr std::array<std::pair<CaptionPreset, std::string_view>, 4> values{
        {{CaptionPreset::pill, "pill"},
         {CaptionPreset::plain, "plain"},
         {CaptionPreset::bold, "bold"},
         {CaptionPreset::lowerThird, "lower_third"}}};
};
template <>
struct EnumStrings<CaptionPosition> {
    static constexpr std::array<std::pair<CaptionPosition, std::string_view>, 4> values{
        {{CaptionPosition::automatic, "auto"},
         {CaptionPosition::top, "top"},
         {CaptionPosition::center, "center"},
         {CaptionPosition::bottom, "bottom"}}};
};
template <>
struct EnumStrings<CaptionSize> {
    static constexpr std::array<std::pair<CaptionSize, std::string_view>, 4> values{
        {{CaptionSize::s, "s"}, {CaptionSize::m, "m"}, {CaptionSize::l, "l"}, {CaptionSize::xl, "xl"}}};
};
template <>
struct EnumStrings<CaptionWeight> {
    static constexpr std::array<std::pair<CaptionWeight, std::string_view>, 5> values{
        {{CaptionWeight::regular, "regular"},
         {CaptionWeight::medium, "medium"},
         {CaptionWeight::semibold, "semibold"},
         {CaptionWeight::bold, "bold"},
         {CaptionWeight::heavy, "heavy"}}};
};
}  // namespace json

}  // namespace clipmoor
