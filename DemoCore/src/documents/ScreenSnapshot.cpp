/*
 * Recognizes text input elements and reduces a screen state to hashes that can be compared. Both
 * digests join fields into one text in element order and hash it, so reordering elements changes
 * that text. The full digest covers content and geometry, while the structural one keeps to the
 * title and each element's role, label and identifier.
 */
#include "DemoCore/documents/ScreenSnapshot.h"

#include <algorithm>
#include <cmath>

#include "DemoCore/json/StableHash.h"
#include "json/HashCombine.h"

namespace clipmoor {
namespace {

// Rounded half away from zero; a coordinate no 64-bit integer can hold is written as "?".
std::string integerText(double value) {
    double rounded = std::round(value);
    // Tested before the cast, which is undefined for NaN, infinities and values outside the 64-bit
    // range.
    if (!std::isfinite(rounded) || rounded < -9223372036854775808.0 || rounded >= 9223372036854775808.0) {
        return "?";
    }
    return std::to_string(static_cast<std::int64_t>(rounded));
}

const std::string& orEmpty(const std::optional<std::string>& text) {
    // Static, so the returned reference stays valid after the call.
    static const std::string empty;
    return text ? *text : empty;
}

}  // namespace

bool UIElement::isTextInput() const {
    static const std::string roles[] = {"TextField",   "SecureTextField", "TextView",
                                        "SearchField", "TextArea",        "ComboBox"};
    return std::find(std::begin(roles), std::end(roles), role) != std::end(roles);
}

std::string ScreenState::digest() const {
    // A missing title or alert gives the same text as an empty one.
    std::string text = orEmpty(title) + "|" + orEmpty(alert) + "|" + (keyboard ? "true" : "false");
    for (const auto& element : elements) {
        // Frames enter as whole numbers, so x moving from 9.6 to 10.4 leaves the digest unchanged.
        text += "|" + element.role + ":" + orEmpty(element.label) + ":" + orEmpty(element.identifier) + ":" +
                orEmpty(element.value) + ":" + integerText(element.frame.x) + "," +
                integerText(element.frame.y) + "," + integerText(element.frame.width) + "," +
                integerText(element.frame.height);
    }
    return StableHash::hex(text);
}

std::string ScreenState::structureDigest() const {
    std::string text = orEmpty(title) + "|";
    for (std::size_t i = 0; i < elements.size(); ++i) {
        if (i > 0)
            text += "|";
        text += elements[i].role + ":" + orEmpty(elements[i].label) + ":" + orEmpty(elements[i].identifier);
    }
    return StableHash::hex(text);
}

}  // namespace clipmoor

std::size_t std::hash<clipmoor::UIElement>::operator()(const clipmoor::UIElement& e) const noexcept {
    using namespace clipmoor::detail;
    // A field mixed in here must also count in equality, or equal elements could get different
    // hashes.
    std::size_t seed = std::hash<std::string>{}(e.role);
    hashCombine(seed, hashOptional(e.label));
    hashCombine(seed, hashOptional(e.identifier));
    hashCombine(seed, hashOptional(e.value));
    hashCombine(seed, std::hash<clipmoor::Rect>{}(e.frame));
    hashCombine(seed, e.enabled ? 1 : 2);
    hashCombine(seed, e.focused ? 1 : 2);
    hashCombine(seed, hashOptional(e.activationPoint));
    hashCombine(seed, std::hash<std::int64_t>{}(e.handle));
    return seed;
}
