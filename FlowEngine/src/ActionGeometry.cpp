/*
 * Turns a swipe direction into two screen points and checks whether typed text shows up in a text
 * field. swipePoints puts start and end on opposite sides of the area's centre and keeps both
 * inside the screen. In TypedText, normalize folds typographic characters to plain ASCII, and
 * isVisible applies it to both sides before searching, so curly quotes put in by a field do not
 * hide a match.
 */
#include "FlowEngine/ActionGeometry.h"

#include <algorithm>
#include <cmath>

#include "DemoCore/errors/ToolError.h"

namespace clipmoor {

// `distance` is applied on both sides of the centre, so an unclamped swipe covers twice that
// length. Example: "left" on a 300 wide area centred at x 200 gives max(60, 120) = 120, so the
// swipe runs from x 320 to x 80.
std::pair<Point, Point> swipePoints(std::string_view direction, const Rect& rect, Size screen) {
    double ux = 0, uy = 0, distance = 0;
    if (direction == "left" || direction == "right") {
        ux = direction == "left" ? -1 : 1;
        distance = std::max(60.0, 0.4 * rect.width);
    } else if (direction == "up" || direction == "down") {
        uy = direction == "up" ? -1 : 1;
        distance = std::max(60.0, 0.35 * rect.height);
    } else {
        throw ToolError(std::string(codes::badRequest), "direction must be up, down, left or right.");
    }
    const Point c = rect.center();
    // Raised to the margin first, then lowered to the far margin: a screen narrower than 4 points
    // ends at its far margin.
    auto clampX = [&](double x) { return std::min(std::max(x, 2.0), screen.width - 2); };
    auto clampY = [&](double y) { return std::min(std::max(y, 2.0), screen.height - 2); };
    const Point from{clampX(c.x - distance * ux), clampY(c.y - distance * uy)};
    const Point to{clampX(c.x + distance * ux), clampY(c.y + distance * uy)};
    return {from, to};
}

namespace TypedText {

std::string normalize(std::string_view text) {
    static const std::pair<std::string_view, std::string_view> plain[] = {
        {"\u2018", "'"},  {"\u2019", "'"},  {"\u201A", "'"},   {"\u201B", "'"},  {"\u2032", "'"},
        {"\u201C", "\""}, {"\u201D", "\""}, {"\u201E", "\""},  {"\u201F", "\""}, {"\u2033", "\""},
        {"\u2014", "--"}, {"\u2013", "-"},  {"\u2026", "..."}, {"\u00A0", " "},
    };
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        bool replaced = false;
        // Each entry of the table begins with a byte of 0x80 or above in UTF-8, so ASCII skips the
        // search. Bytes without a match are copied one by one, which leaves other multi-byte
        // characters intact.
        if (static_cast<unsigned char>(text[i]) >= 0x80) {
            for (const auto& [typographic, simple] : plain) {
                if (text.substr(i, typographic.size()) == typographic) {
                    out += simple;
                    i += typographic.size();
                    replaced = true;
                    break;
                }
            }
        }
        if (!replaced)
            out += text[i++];
    }
    return out;
}

bool isVisible(std::string_view text, const ScreenState& screen) {
    const std::string wanted = normalize(text);
    for (const UIElement& element : screen.elements) {
        if (element.isTextInput() && normalize(element.value.value_or("")).find(wanted) != std::string::npos)
            return true;
    }
    return false;
}

}  // namespace TypedText
}  // namespace clipmoor
