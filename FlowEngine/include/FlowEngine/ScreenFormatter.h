#pragma once
// The screen as agents read it: one compact JSON object whose elements are one text line each.
// Pure functions.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "DemoCore/documents/ScreenSnapshot.h"
#include "DemoCore/json/JSONValue.h"

namespace clipmoor::ScreenFormatter {

// {"screen_id", "title", "keyboard", "elements"} and, when flagged, "alert", "modal", "animating".
JSONValue screen(const ScreenState& screen, const std::string& id);
// "[3] Button \"Save\" id=save value=\"1\" disabled focused @10,20,30,40"
std::string line(std::int64_t index, const UIElement& element);
// Cut to 77 characters and "..." past 80 (user-perceived characters), backslashes and double quotes
// escaped, line feeds turned into spaces, between double quotes.
std::string quote(std::string_view text);
// {"role"} with "label", "id" and "value" when present, unquoted and uncut.
JSONValue summary(const UIElement& element);
// A frame number as the lines write it: rounded half away from zero; a number that is not finite
// or lies beyond ±1e15 is written as 0 or the bound, never cast unchecked.
std::string coordinate(double value);

// Texts the agent typed with `mask`: every occurrence inside a text input's value becomes one
// bullet per character, so a returned screen never shows them.
ScreenState masked(const ScreenState& screen, const std::vector<std::string>& secrets);
std::string bullets(std::string_view text);

}  // namespace clipmoor::ScreenFormatter
