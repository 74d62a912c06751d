#pragma once
// One observed screen of the filmed app: its accessibility elements in the driver's order and a
// few screen-wide flags, with the two digests that tell whether the screen changed.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "DemoCore/geometry/Geometry.h"

namespace clipmoor {

struct UIElement {
    std::string role;
    std::optional<std::string> label;
    std::optional<std::string> identifier;
    std::optional<std::string> value;
    Rect frame;
    bool enabled = true;
    bool focused = false;
    std::optional<Point> activationPoint;
    // The driver's private reference to the live element; never written, -1 when read.
    std::int64_t handle = -1;

    // TextField, SecureTextField, TextView, SearchField, TextArea or ComboBox, case-sensitively.
    bool isTextInput() const;
    // The activation point when the driver knows one, else the frame's centre.
    Point tapPoint() const { return activationPoint ? *activationPoint : frame.center(); }

    bool operator==(const UIElement&) const = default;

    static auto jsonFields() {
        return std::tuple{json::field("role", &UIElement::role),
                          json::field("label", &UIElement::label),
                          json::field("id", &UIElement::identifier),
                          json::field("value", &UIElement::value),
                          json::field("frame", &UIElement::frame),
                          json::field("enabled", &UIElement::enabled, true),
                          json::field("focused", &UIElement::focused, false),
                          json::field("activation_point", &UIElement::activationPoint)};
    }
};

struct ScreenState {
    std::optional<std::string> title;
    std::optional<std::string> alert;
    bool keyboard = false;
    bool modal = false;
    bool animating = false;
    std::vector<UIElement> elements;
    Size size;

    // Title, alert, keyboard and every element's role, label, identifier, value and rounded frame.
    std::string digest() const;
    // Title and every element's role, label and identifier: stays put while values or layout change.
    std::string structureDigest() const;

    bool operator==(const ScreenState&) const = default;
};

}  // namespace clipmoor

template <>
struct std::hash<clipmoor::UIElement> {
    std::size_t operator()(const clipmoor::UIElement& element) const noexcept;
};
