#pragma once
// Pure rules of the action tools: where a direction swipe runs, and when typed text counts as shown.

#include <string>
#include <string_view>
#include <utility>

#include "DemoCore/documents/ScreenSnapshot.h"
#include "DemoCore/geometry/Geometry.h"

namespace clipmoor {

// A swipe of 2·max(60, 40% of the width, or 35% of the height) through the rectangle's centre,
// each coordinate kept 2 points inside the screen. Throws bad_request for any other direction
// than up, down, left or right.
std::pair<Point, Point> swipePoints(std::string_view direction, const Rect& rect, Size screen);

namespace TypedText {
// Typographic quotes, primes, dashes, the ellipsis and the no-break space as plain characters.
std::string normalize(std::string_view text);
// Whether a text input on the screen holds the text in its value (normalized, case-sensitive).
bool isVisible(std::string_view text, const ScreenState& screen);
}  // namespace TypedText

}  // namespace clipmoor
