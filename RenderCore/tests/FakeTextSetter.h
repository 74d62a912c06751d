#pragma once
// A text setter with simple, exact metrics, so sprite and band arithmetic can be checked to the pixel:
// every character is half the font size wide, a line is 0.78125 × the size high (25 px at 32 px), lines
// break at the wrap width. The text "(unmeasurable)" cannot be set.

#include <algorithm>
#include <cmath>
#include <string>

#include "RenderCore/TextSetter.h"

namespace clipmoor::testing {

class FakeTextSetter final : public TextSetter {
  public:
    static constexpr double advance = 0.5;
    static constexpr double lineHeight = 0.78125;

    std::optional<Size> measure(std::string_view text, const TextStyle& style,
                                double wrapWidth) const override {
        if (text == "(unmeasurable)" || !(style.size > 0) || !(wrapWidth > 0))
            return std::nullopt;
        if (text.empty())
            return Size{0, 0};
        const double charWidth = advance * style.size;
        const double perLine = std::max(1.0, std::floor(wrapWidth / charWidth));
        const double chars = static_cast<double>(text.size());
        const double lines = std::ceil(chars / perLine);
        return Size{std::min(chars, perLine) * charWidth, lines * lineHeight * style.size};
    }
};

}  // namespace clipmoor::testing
