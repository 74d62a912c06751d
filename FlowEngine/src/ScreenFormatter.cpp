/*
 * Writes screens and elements as text and JSON for the answers of the tools. screen builds one
 * object and calls line for each element; line uses quote for free text and coordinate for frame
 * numbers, while summary gives one element as an object. None of these hides anything: masked does
 * that on a copy of the screen, so it has to run before the formatting.
 */
#include "FlowEngine/ScreenFormatter.h"

#include <algorithm>
#include <cmath>

#include "DemoCore/text/UnicodeText.h"

namespace clipmoor::ScreenFormatter {
namespace {

// Past this a frame number is no screen coordinate; it is written as the bound.
constexpr double largestCoordinate = 1e15;

// The search goes on behind each match and does not look at inserted text, so a replacement that
// contains `what` cannot loop. An empty `what` would match without moving forward, hence the early
// return.
std::string replaceAll(std::string text, std::string_view what, std::string_view with) {
    if (what.empty())
        return text;
    std::string out;
    std::size_t from = 0;
    for (std::size_t at; (at = text.find(what, from)) != std::string::npos; from = at + what.size()) {
        out.append(text, from, at - from);
        out.append(with);
    }
    out.append(text, from, std::string::npos);
    return out;
}

}  // namespace

std::string coordinate(double value) {
    if (!std::isfinite(value))
        return "0";
    // Clamping comes before the cast because converting a double outside the range of long long is
    // undefined. Halves round away from zero: 12.5 gives 13 and -12.5 gives -13.
    const double clamped = std::clamp(value, -largestCoordinate, largestCoordinate);
    const auto whole = static_cast<long long>(std::round(clamped));
    return std::to_string(whole);
}

std::string quote(std::string_view text) {
    std::string cut(text);
    // Counting graphemes is the costly part; a text of at most 80 bytes has at most 80 of them.
    if (text.size() > 80) {
        // The cut is made between graphemes so that no visible character is split. A text of 81
        // graphemes becomes its first 77 plus three dots, 80 in all; escapes are added afterwards
        // and do not count.
        const std::vector<std::string> characters = unicode::graphemes(text);
        if (characters.size() > 80) {
            cut.clear();
            for (std::size_t i = 0; i < 77; ++i)
                cut += characters[i];
            cut += "...";
        }
    }
    std::string out = "\"";
    out.reserve(cut.size() + 2);
    for (char c : cut) {
        if (c == '\\')
            out += "\\\\";
        else if (c == '"')
            out += "\\\"";
        else if (c == '\n')
            out += ' ';
        else
            out += c;
    }
    out += '"';
    return out;
}

std::string line(std::int64_t index, const UIElement& element) {
    std::string out = "[" + std::to_string(index) + "] " + element.role;
    if (element.label)
        out += " " + quote(*element.label);
    if (element.identifier)
        out += " id=" + *element.identifier;
    // A value that equals the label is left out, as it would tell the reader nothing new.
    if (element.value && (!element.label || *element.value != *element.label))
        out += " value=" + quote(*element.value);
    if (!element.enabled)
        out += " disabled";
    if (element.focused)
        out += " focused";
    const Rect& f = element.frame;
    out += " @" + coordinate(f.x) + "," + coordinate(f.y) + "," + coordinate(f.width) + "," +
           coordinate(f.height);
    return out;
}

// The number in front of each line is the element's position in screen.elements. The keys alert,
// modal and animating are added just when they apply, so a reader must not expect them.
JSONValue screen(const ScreenState& screen, const std::string& id) {
    JSONValue::Array lines;
    lines.reserve(screen.elements.size());
    for (std::size_t i = 0; i < screen.elements.size(); ++i)
        lines.emplace_back(line(static_cast<std::int64_t>(i), screen.elements[i]));
    JSONValue::Object object{{"screen_id", JSONValue(id)},
                             {"title", JSONValue(screen.title)},
                             {"keyboard", JSONValue(screen.keyboard)},
                             {"elements", JSONValue(std::move(lines))}};
    if (screen.alert)
        object.emplace("alert", JSONValue(*screen.alert + " (only its elements are listed)"));
    if (screen.modal)
        object.emplace("modal", JSONValue("a sheet covers the previous screen (only the sheet is listed)"));
    if (screen.animating)
        object.emplace("animating",
                       JSONValue("the screen kept changing (spinner/animation); this is the latest state"));
    return JSONValue(std::move(object));
}

JSONValue summary(const UIElement& element) {
    JSONValue::Object object{{"role", JSONValue(element.role)}};
    if (element.label)
        object.emplace("label", JSONValue(*element.label));
    if (element.identifier)
        object.emplace("id", JSONValue(*element.identifier));
    if (element.value)
        object.emplace("value", JSONValue(*element.value));
    return JSONValue(std::move(object));
}

// One bullet for each grapheme, not for each byte: a five letter word with an accented letter
// gives five bullets.
std::string bullets(std::string_view text) {
    std::string out;
    for (std::size_t i = 0, n = unicode::graphemes(text).size(); i < n; ++i)
        out += "\u2022";
    return out;
}

ScreenState masked(const ScreenState& screen, const std::vector<std::string>& secrets) {
    if (secrets.empty())
        return screen;
    ScreenState out = screen;
    for (UIElement& element : out.elements) {
        // Masking covers the values of text inputs; labels, identifiers and the values of other
        // elements stay as they are.
        if (!element.value || !element.isTextInput())
            continue;
        for (const std::string& secret : secrets)
            element.value = replaceAll(*element.value, secret, bullets(secret));
    }
    return out;
}

}  // namespace clipmoor::ScreenFormatter
