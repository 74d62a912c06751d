// Actions on the prepared app: tap, type, swipe, scroll, press, wait and mark.
#include <string>
#include <utility>
#include <vector>

#include "ToolCatalogParts.h"

namespace clipmoor::ToolCatalog::parts {
namespace {

// Shared by swipe and scroll, which read the word differently: for swipe it is the way the finger
// moves, for scroll the way the content is followed. It is filled during static initialisation, so
// buildActionTools must not be called from another file's static initialiser.
const std::vector<std::string> directions{"up", "down", "left", "right"};

// The selector properties merged with a tool's own; the tool's schema wins on a clash.
Properties withSelector(Properties own) {
    // The tool's own entries must be in place before the loop, because emplace leaves an existing
    // key untouched. Starting from the selector properties instead would let theirs win.
    Properties merged = std::move(own);
    for (const auto& [name, schema] : selectorProperties())
        merged.emplace(name, schema);
    return merged;
}

// The selector fields sit at the top level beside x and y, so a call is flat, such as {id: "save"}
// or {x: 40, y: 120}. Either form is enough alone, hence the empty required list.
Tool tap() {
    return {parts::nameOf(ToolId::tap),
            "Tap an element (id / label / value / index) or a point (x, y) with a finger-like touch (macOS: "
            "accessibility press, click as fallback). Waits for the UI to settle and returns the new screen.",
            objectSchema(withSelector({{"x", numberSchema("Point x (with y) when no element fits.")},
                                       {"y", numberSchema("Point y.")},
                                       {"caption", captionProperty()},
                                       {"zoom", zoomProperty()}}),
                         {})};
}

// `target` is nested through selectorObject() instead of merged as in tap, which keeps the fields
// that find an element apart from the text to type. It stays optional because typing can go to the
// field that already has focus.
Tool typeText() {
    return {parts::nameOf(ToolId::typeText),
            "Type text at a human pace into the focused field (or tap `target` first), then verify the field "
            "shows it "
            "(ok=false when keystrokes were lost). Returns the new screen.",
            objectSchema({{"text", stringSchema("Text to type (US keyboard characters).")},
                          {"target", selectorObject()},
                          {"submit", booleanSchema("Press Return afterwards.")},
                          {"mask", booleanSchema("Mask the text in renders and logs (passwords).")},
                          {"caption", captionProperty()},
                          {"zoom", zoomProperty()}},
                         {"text"})};
}

// Nothing is required because there are two ways to call it: `direction`, with or without
// `target`, or a pair of explicit points.
Tool swipe() {
    return {
        parts::nameOf(ToolId::swipe),
        "One-finger swipe: `direction` (finger movement) across `target` or the screen centre, or explicit "
        "from/to points. E.g. swipe left on a row to reveal its actions. On macOS it is a mouse drag "
        "(sliders, "
        "drag and drop); use scroll to move a scroll view. Returns the new screen.",
        objectSchema({{"direction", stringSchema("Finger movement.", directions)},
                      {"target", selectorObject()},
                      {"from", numberArraySchema("Start point [x, y].", 2)},
                      {"to", numberArraySchema("End point [x, y].", 2)},
                      {"duration_ms", integerSchema("Gesture duration (default 300).", 50)},
                      {"caption", captionProperty()},
                      {"zoom", zoomProperty()}},
                     {})};
}

// Direction is the reverse of swipe's on a touch screen: scrolling down corresponds to a finger
// moving up. `amount` is relative, so 0.5 means 400 points on a screen 800 points high, but 150 on
// a `target` 300 points high.
Tool scroll() {
    return {parts::nameOf(ToolId::scroll),
            "Scroll the content: direction=down reveals content further down. `amount` is the fraction of "
            "the screen "
            "(default 0.5), or of `target` when given. iOS: a finger drag; macOS: mouse-wheel scrolling over "
            "`target` "
            "(a ScrollArea, list or table) or the window centre. Returns the new screen.",
            objectSchema(
                {{"direction", stringSchema("Content direction.", directions)},
                 {"amount", numberSchema("Fraction of the screen (or of `target`), 0.1-0.8 (default 0.5).")},
                 {"target", selectorObject()},
                 {"caption", captionProperty()}},
                {"direction"})};
}

Tool press() {
    return {parts::nameOf(ToolId::press),
            "Press a key or button: return, backspace, escape, tab, space, home (iOS), dismiss_keyboard, or "
            "a macOS "
            "shortcut like cmd+n. Returns the new screen.",
            objectSchema({{"key", stringSchema("Key name or shortcut.")}, {"caption", captionProperty()}},
                         {"key"})};
}

// The selector must stay optional, since leaving it out is what switches the tool from waiting for
// an element to waiting for stillness.
Tool waitFor() {
    return {
        parts::nameOf(ToolId::waitFor),
        "Wait until an element is present (gone=true: absent), or with no selector until the UI is still for "
        "stable_ms. Fails with `timeout` after timeout_ms. Returns the screen.",
        objectSchema(
            withSelector({{"gone", booleanSchema("Wait until the element is absent.")},
                          {"stable_ms", integerSchema("Stillness required (default 400).", 100)},
                          {"timeout_ms", integerSchema("Hard limit (default 10000, max 60000).", 100)}}),
            {})};
}

Tool mark() {
    return {
        parts::nameOf(ToolId::mark),
        "Add a caption (and optional zoom rectangle) at the current moment of the take, without an action.",
        objectSchema({{"caption", stringSchema("Caption text (<= 8 words).")},
                      {"rect", numberArraySchema("Area to emphasise [x, y, width, height] in points.", 4)},
                      {"emphasis", stringSchema("How strongly to zoom.",
                                                std::vector<std::string>{"subtle", "default", "punchy"})}},
                     {"caption"})};
}

}  // namespace

// The functions above are local to this file, so a new tool reaches the catalog through this list.
// The vector is built afresh on each call.
std::vector<Tool> buildActionTools() {
    return {tap(), typeText(), swipe(), scroll(), press(), waitFor(), mark()};
}

}  // namespace clipmoor::ToolCatalog::parts
