#pragma once
// A snapshot of a desktop app in two steps: the accessibility tree under its window is read into
// `MacNode`s (each element read is remembered in a handle list, so that actions can reach it again),
// then `MacScreenParser` flattens that tree into the shared `ScreenState`: the elements the agent
// reads and targets, in window coordinates, with the window's title, the text of a dialog covering
// it and the window's size.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "DemoCore/documents/ScreenSnapshot.h"
#include "DemoCore/json/JSONCoding.h"
#include "MacDriver/Accessibility.h"

namespace clipmoor {

struct MacNode {
    std::string role = "AXUnknown";
    std::optional<std::string> subrole;
    std::optional<std::string> title;
    std::optional<std::string> detail;
    std::optional<std::string> value;
    std::optional<std::string> identifier;
    Rect frame;
    bool enabled = true;
    bool focused = false;
    // False when the app says the element is not on screen (a list row scrolled out of view): such
    // an element and its subtree are never listed, wherever its frame lies.
    bool showing = true;
    // The toolkit placed it relative to its window's content (not recorded: a snapshot's own).
    bool windowRelative = false;
    std::int64_t handle = 0;
    std::vector<MacNode> children;

    // Reads `element` and, while `depth` is at least 1, the children of an element on screen with
    // one level less (nothing under an element off screen is ever listed). Each element read is
    // appended to `handles`; its node's handle is its index there (pre-order).
    static MacNode read(const AXElement& element, int depth, std::vector<AXElement>& handles);
    // One element's node from its facts (no handle, no children).
    static MacNode of(const AXFacts& facts);

    // Recorded trees: missing keys keep the defaults.
    static auto jsonFields() {
        return std::tuple{json::field("role", &MacNode::role, "AXUnknown"),
                          json::field("subrole", &MacNode::subrole),
                          json::field("title", &MacNode::title),
                          json::field("detail", &MacNode::detail),
                          json::field("value", &MacNode::value),
                          json::field("identifier", &MacNode::identifier),
                          json::field("frame", &MacNode::frame, Rect{}),
                          json::field("enabled", &MacNode::enabled, true),
                          json::field("focused", &MacNode::focused, false),
                          json::field("showing", &MacNode::showing, true),
                          json::field("handle", &MacNode::handle, 0),
                          json::field("children", &MacNode::children, std::vector<MacNode>{})};
    }
};

namespace MacScreenParser {

// Whole subtrees never listed: scroll bars, grow areas; and the window's own buttons. A window's
// menu bar is listed: its titles as "MenuBarItem", the items of an open menu as "MenuItem" (closed
// menus are not showing, so their items stay out); a tab is listed as "Tab".
bool isSkippedRole(const std::string& role);
bool isWindowButtonSubrole(const std::optional<std::string>& subrole);
// Controls whose title or description already says what their children show.
bool isControlRole(const std::string& role);

// The first direct child that is a sheet or a dialog; deeper ones do not cover the window. Only its
// elements are listed, all of them, also those beyond the window (a desktop dialog is a window of
// its own); its note says when the window cannot show all of it.
const MacNode* coveringSheet(const MacNode& window);
// The node as a listed element, or none (no size, wholly outside the window, nothing to say).
std::optional<UIElement> element(const MacNode& node, Point origin, const Rect& bounds);
ScreenState parse(const MacNode& window);

}  // namespace MacScreenParser

}  // namespace clipmoor
