/*
 * Parses hex colours and does the luminance, contrast and blending arithmetic on which the
 * legibility check of caption looks rests.
 */
#include <algorithm>
#include <cmath>
#include <string>

#include "Captions/CaptionLook.h"

namespace clipmoor {
namespace {

int hexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

double linearised(double c) {
    return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

}  // namespace

std::optional<CaptionColor> CaptionColor::fromHex(std::string_view text) {
    auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (!text.empty() && blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && blank(text.back()))
        text.remove_suffix(1);
    if (!text.empty() && text.front() == '#')
        text.remove_prefix(1);

    std::string digits;
    // Each short digit is doubled, so "#F80" reads as "FF8800". Any length other than 3, 6 or 8 is
    // refused, which also keeps the indexing below in range.
    if (text.size() == 3) {
        for (char c : text)
            digits.append(2, c);
    } else if (text.size() == 6 || text.size() == 8) {
        digits = text;
    } else {
        return std::nullopt;
    }
    // Without alpha digits the colour is opaque: FF becomes 255 / 255 = 1.
    if (digits.size() == 6)
        digits += "FF";

    double components[4];
    for (int i = 0; i < 4; ++i) {
        const int high = hexDigit(digits[2 * i]);
        const int low = hexDigit(digits[2 * i + 1]);
        if (high < 0 || low < 0)
            return std::nullopt;
        components[i] = (high * 16 + low) / 255.0;
    }
    return CaptionColor{components[0], components[1], components[2], components[3]};
}

double CaptionColor::luminance() const {
    return 0.2126 * linearised(red) + 0.7152 * linearised(green) + 0.0722 * linearised(blue);
}

double CaptionColor::contrast(const CaptionColor& other) const {
    const double a = luminance();
    const double b = other.luminance();
    // std::max and std::min can drop a NaN depending on argument order, so it is passed on
    // explicitly. White against black gives (1 + 0.05) / (0 + 0.05) = 21.
    if (std::isnan(a) || std::isnan(b))
        return std::nan("");
    return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

CaptionColor CaptionColor::over(const CaptionColor& base) const {
    // Over opaque white, black with alpha 0.72 gives 1 * 0.28 + 0 * 0.72 = 0.28 in each channel,
    // and the result is opaque.
    auto mix = [this](double under, double self) { return under * (1 - alpha) + self * alpha; };
    return CaptionColor{mix(base.red, red), mix(base.green, green), mix(base.blue, blue),
                        base.alpha * (1 - alpha) + alpha};
}

}  // namespace clipmoor
