#pragma once
// The closed catalogue of backgrounds behind a decorated recording and the frame styles around it,
// looked up by the ids of the render style and the media tools.

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "DemoCore/documents/Flow.h"
#include "DemoCore/json/JSONCoding.h"
#include "DemoCore/json/JSONValue.h"

namespace clipmoor {

// Components 0 to 1.
struct RGBA {
    double red = 0;
    double green = 0;
    double blue = 0;
    double alpha = 1;

    // 0.2126 R + 0.7152 G + 0.0722 B; alpha ignored.
    double luma() const { return 0.2126 * red + 0.7152 * green + 0.0722 * blue; }

    bool operator==(const RGBA&) const = default;

    static auto jsonFields() {
        return std::tuple{json::field("red", &RGBA::red), json::field("green", &RGBA::green),
                          json::field("blue", &RGBA::blue), json::field("alpha", &RGBA::alpha)};
    }
};

struct Background {
    struct Linear {
        RGBA top;
        RGBA bottom;
        bool operator==(const Linear&) const = default;
    };
    struct Radial {
        RGBA inner;
        RGBA outer;
        bool operator==(const Radial&) const = default;
    };
    struct Solid {
        RGBA color;
        bool operator==(const Solid&) const = default;
    };
    // Painted from the recording itself.
    struct Blurred {
        bool operator==(const Blurred&) const = default;
    };
    using Kind = std::variant<Linear, Radial, Solid, Blurred>;

    std::string id;
    std::string name;
    Kind kind;

    // The eight built-in backgrounds, in the order they are listed to people.
    static const std::vector<Background>& all();
    // Exact, case-sensitive lookup. Throws ToolError "bad_request" listing every id for an unknown one.
    static Background withId(std::string_view id);

    // The mean luma of its colours is over 0.6; a blurred background is never light.
    bool isLight() const;

    bool operator==(const Background&) const = default;
};

// {"id", "name", "kind": "linear" | "radial" | "solid" | "blurred", and the kind's colours}.
JSONValue toJSON(const Background& background);

enum class FrameStyle { device, deviceLight, window, none };

inline constexpr std::array<FrameStyle, 4> allFrameStyles{FrameStyle::device, FrameStyle::deviceLight,
                                                          FrameStyle::window, FrameStyle::none};

// "auto" is a device for an iOS take and a window for a Mac take; any other id is a raw value.
// Throws ToolError "bad_request" listing the accepted ids for an unknown one.
FrameStyle frameStyle(std::string_view id, TargetKind kind);
// The two styles that draw a device bezel.
bool isDeviceFrame(FrameStyle style);

namespace json {
template <>
struct EnumStrings<FrameStyle> {
    static constexpr std::array<std::pair<FrameStyle, std::string_view>, 4> values{
        {{FrameStyle::device, "device"},
         {FrameStyle::deviceLight, "device_light"},
         {FrameStyle::window, "window"},
         {FrameStyle::none, "none"}}};
};
}  // namespace json

}  // namespace clipmoor
