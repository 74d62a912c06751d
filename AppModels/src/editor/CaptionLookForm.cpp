/*
 * Turns a document's stored caption style into the values an editing form shows, and turns a
 * colour into the hex text that style edits store. The style is read twice: as raw optional texts
 * with fallbacks, and as a parsed look that may throw. A style that fails to parse still fills the
 * form, with the warning flag raised.
 */
#include "AppModels/editor/CaptionLookForm.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "DemoCore/json/JSONCoding.h"

namespace clipmoor {

namespace {

// NaN has to be caught first: std::clamp would hand it through, and casting NaN to int is
// undefined.
double unit(double component, double ifNotANumber) {
    return std::isnan(component) ? ifNotANumber : std::clamp(component, 0.0, 1.0);
}

int byte(double component) {
    // Half intensity gives 127.5, cut to 127, so it is written as 7F and not 80.
    return static_cast<int>(component * 255);  // truncated, as the stored texts always were
}

}  // namespace

std::string captionColorHex(const CaptionColor& color) {
    const double alpha = unit(color.alpha, 1);
    char text[10];
    std::snprintf(text, sizeof text, "#%02X%02X%02X", byte(unit(color.red, 0)), byte(unit(color.green, 0)),
                  byte(unit(color.blue, 0)));
    std::string hex = text;
    // An alpha of 0.995 or more counts as opaque and leaves six digits; 0.5 appends 7F as a fourth
    // pair.
    if (alpha < 0.995) {
        std::snprintf(text, sizeof text, "%02X", byte(alpha));
        hex += text;
    }
    return hex;
}

CaptionLookForm CaptionLookForm::of(const RenderDocument& document) {
    const CaptionStyle style = document.captionStyle.value_or(CaptionStyle{});
    std::optional<CaptionLook> look;
    try {
        look = CaptionLook::fromStyle(document.captionStyle);
    } catch (...) {
        // Shown as the warning row; the style stays as stored.
    }
    CaptionLookForm form;
    form.preset = style.preset.value_or("pill");
    form.position = style.position.value_or("auto");
    form.size = style.size.value_or("m");
    // The parsed look wins here, so a weight missing from the style shows as the look has it;
    // "bold" serves only when parsing failed.
    form.weight = look ? std::string(json::toString(look->weight)) : style.weight.value_or("bold");
    form.text = (style.textColor ? CaptionColor::fromHex(*style.textColor) : std::nullopt)
                    .value_or(CaptionColor::white());
    form.background = look && look->background.has_value();
    if (form.background)
        form.backgroundColor = (style.background ? CaptionColor::fromHex(*style.background) : std::nullopt)
                                   .value_or(CaptionColor::shade());
    form.canReset = document.captionStyle.has_value();
    form.warning = !look;
    return form;
}

}  // namespace clipmoor
