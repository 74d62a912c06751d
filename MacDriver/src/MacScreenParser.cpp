#include "MacDriver/MacScreenParser.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string_view>

namespace clipmoor {

namespace {

template <std::size_t N>
bool contains(const std::array<std::string_view, N>& set, std::string_view word) {
    for (const auto member : set)
        if (member == word)
            return true;
    return false;
}

constexpr std::array<std::string_view, 2> skippedRoles{"AXScrollBar", "AXGrowArea"};
constexpr std::array<std::string_view, 4> windowButtonSubroles{"AXCloseButton", "AXMinimizeButton",
                                                               "AXZoomButton", "AXFullScreenButton"};
// Inputs are listed even without a label or a value: an empty document is still where typing goes.
constexpr std::array<std::string_view, 5> parsedTextInputRoles{
    "AXTextField", "AXTextArea", "AXSecureTextField", "AXComboBox", "AXSearchField"};
constexpr std::array<std::string_view, 3> menuRoles{"AXMenu", "AXMenuItem", "AXMenuBarItem"};
constexpr std::array<std::string_view, 8> controlRoles{
    "AXButton",     "AXCell",        "AXLink",     "AXPopUpButton",
    "AXMenuButton", "AXRadioButton", "AXCheckBox", "AXDisclosureTriangle"};

std::optional<std::string> nonEmpty(std::optional<std::string> text) {
    if (text && text->empty())
        return std::nullopt;
    return text;
}

// The listed role of a menu's entry: a title in the window's menu bar, or an item of an open menu
// (a submenu is an item of its menu). Other roles keep their word without the prefix.
std::string listedRole(const MacNode& node, const std::string& parentRole) {
    if (contains(menuRoles, node.role))
        return parentRole == "AXMenuBar" ? "MenuBarItem" : "MenuItem";
    if (node.subrole == "AXTab")
        return "Tab";
    return node.role.starts_with("AX") ? node.role.substr(2) : node.role;
}

void collect(const MacNode& node, const std::string& parentRole, bool insideControl,
             std::vector<UIElement>& into, Point origin, const Rect& bounds) {
    if (MacScreenParser::isSkippedRole(node.role) || MacScreenParser::isWindowButtonSubrole(node.subrole) ||
        !node.showing)
        return;
    // A menu that a control holds is the popup it opened (a GTK 4 popover, a combo's list): its items
    // are what the control offers, listed as the menu bar's are.
    if (node.role == "AXMenu")
        insideControl = false;
    bool childrenInsideControl = insideControl;
    if (!insideControl) {
        if (node.role != "AXWindow") {
            if (auto made = MacScreenParser::element(node, origin, bounds)) {
                made->role = listedRole(node, parentRole);
                const bool repeatedText = made->role == "StaticText" && !made->identifier && !into.empty() &&
                                          made->label == into.back().label;
                if (!repeatedText)
                    into.push_back(std::move(*made));
            }
        }
        childrenInsideControl = MacScreenParser::isControlRole(node.role) && (node.title || node.detail);
    }
    for (const auto& child : node.children)
        collect(child, node.role, childrenInsideControl, into, origin, bounds);
}

std::string whole(double value) {
    return std::to_string(std::lround(value));
}

// What the note of a dialog says when the filmed window cannot show all of it; nothing when it can.
// A pixel of slack: toolkits round their positions.
std::string cutOffNote(const Rect& dialog, const Rect& window) {
    constexpr double slack = 1;
    if (dialog.isEmpty() || window.isEmpty())
        return {};
    if (dialog.width > window.width + slack || dialog.height > window.height + slack) {
        return "; the dialog (" + whole(dialog.width) + "\u00d7" + whole(dialog.height) +
               ") is larger than the filmed window (" + whole(window.width) + "\u00d7" +
               whole(window.height) + "), so part of it is not filmed: window_size [" +
               whole(std::max(dialog.width, window.width)) + ", " +
               whole(std::max(dialog.height, window.height)) + "] would hold it";
    }
    if (dialog.x < window.x - slack || dialog.y < window.y - slack || dialog.maxX() > window.maxX() + slack ||
        dialog.maxY() > window.maxY() + slack)
        return "; the dialog stands partly outside the filmed window, so part of it is not filmed";
    return {};
}

}  // namespace

MacNode MacNode::of(const AXFacts& facts) {
    MacNode node;
    if (facts.role && !facts.role->empty())
        node.role = *facts.role;
    node.subrole = nonEmpty(facts.subrole);
    node.title = nonEmpty(facts.title);
    node.detail = nonEmpty(facts.detail);
    node.value = nonEmpty(facts.value);
    node.identifier = nonEmpty(facts.identifier);
    node.frame = AXElement::frame(facts.position, facts.size);
    node.enabled = facts.enabled.value_or(true);
    node.focused = facts.focused.value_or(false);
    node.showing = facts.visible;
    node.windowRelative = facts.windowRelative;
    return node;
}

MacNode MacNode::read(const AXElement& element, int depth, std::vector<AXElement>& handles) {
    const auto facts = element.facts(depth >= 1);
    const auto handle = static_cast<std::int64_t>(handles.size());
    handles.push_back(element);
    MacNode node = facts ? of(*facts) : MacNode();
    node.handle = handle;
    // A snapshot never lists what lies under an element off screen: its subtree is not read.
    if (facts && facts->visible && depth >= 1 && facts->children) {
        node.children.reserve(facts->children->size());
        for (const auto& child : *facts->children)
            node.children.push_back(read(child, depth - 1, handles));
    }
    return node;
}

namespace MacScreenParser {

bool isSkippedRole(const std::string& role) {
    return contains(skippedRoles, role);
}

bool isWindowButtonSubrole(const std::optional<std::string>& subrole) {
    return subrole && contains(windowButtonSubroles, *subrole);
}

bool isControlRole(const std::string& role) {
    return contains(controlRoles, role);
}

const MacNode* coveringSheet(const MacNode& window) {
    for (const auto& child : window.children)
        if (child.role == "AXSheet" || child.subrole == "AXDialog" || child.subrole == "AXSystemDialog")
            return &child;
    return nullptr;
}

std::optional<UIElement> element(const MacNode& node, Point origin, const Rect& bounds) {
    const Rect& frame = node.frame;
    if (!(frame.width > 0))
        return std::nullopt;
    const double rx = frame.x - origin.x;
    const double ry = frame.y - origin.y;
    const bool overlaps = rx < bounds.x + bounds.width && ry < bounds.y + bounds.height &&
                          bounds.x < rx + frame.width && bounds.y < ry + frame.height;
    if (!overlaps || !(frame.height > 0))
        return std::nullopt;

    UIElement made;
    made.role = node.role.starts_with("AX") ? node.role.substr(2) : node.role;
    // Toolkits pad titles (a menu item's room for its shortcut): the label is the words alone.
    const auto trimmed = [](const std::optional<std::string>& text) {
        return text ? trimmedNonEmpty(*text) : std::nullopt;
    };
    if (node.role == "AXStaticText") {
        made.label = node.value ? node.value : trimmed(node.title);
        if (!made.label && !node.identifier)
            return std::nullopt;
    } else {
        made.label = trimmed(node.title);
        if (!made.label)
            made.label = trimmed(node.detail);
        made.value = node.value;
        if (!made.label && !made.value && !node.identifier && !contains(parsedTextInputRoles, node.role))
            return std::nullopt;
    }
    made.identifier = node.identifier;
    made.frame = Rect(rx, ry, frame.width, frame.height);
    made.enabled = node.enabled;
    made.focused = node.focused;
    made.handle = node.handle;
    return made;
}

ScreenState parse(const MacNode& window) {
    ScreenState screen;
    screen.title = window.title;
    const MacNode* sheet = coveringSheet(window);
    if (sheet) {
        screen.alert = (sheet->title    ? *sheet->title
                        : sheet->detail ? *sheet->detail
                                        : std::string("dialog")) +
                       cutOffNote(sheet->frame, window.frame);
    }
    const Point origin{window.frame.x, window.frame.y};
    Rect bounds(0, 0, window.frame.width, window.frame.height);
    // A desktop app's dialog is a window of its own that may stand beyond the one it covers: all of
    // it is listed, in the covered window's coordinates.
    if (sheet && !sheet->frame.isEmpty()) {
        const double left = std::min(0.0, sheet->frame.x - origin.x);
        const double top = std::min(0.0, sheet->frame.y - origin.y);
        const double right = std::max(bounds.width, sheet->frame.maxX() - origin.x);
        const double bottom = std::max(bounds.height, sheet->frame.maxY() - origin.y);
        bounds = Rect(left, top, right - left, bottom - top);
    }
    collect(sheet ? *sheet : window, "AXWindow", false, screen.elements, origin, bounds);
    screen.size = Size{window.frame.width, window.frame.height};
    return screen;
}

}  // namespace MacScreenParser

}  // namespace clipmoor
