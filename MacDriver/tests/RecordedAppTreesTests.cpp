// The screen parser on trees recorded from real apps of each toolkit as Debian ships them (written
// by the real-app desktop tests with CLIPMOOR_RECORD_ATSPI): what each toolkit really reports, read
// the way the driver reads the bus, flattened the way a snapshot flattens it.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "DemoCore/json/JSONValue.h"
#include "MacDriver/AccessibilityRoles.h"
#include "MacDriver/MacScreenParser.h"
#include "TestSupport/BuildPaths.h"

namespace clipmoor {
namespace {

std::optional<std::string> text(const JSONValue& node, std::string_view key) {
    const JSONValue* value = node.get(key);
    return value ? value->stringValue() : std::nullopt;
}

BusStates statesOf(const JSONValue& node) {
    BusStates states;
    const JSONValue* list = node.get("states");
    if (!list || !list->asArray())
        return states;
    for (const auto& item : *list->asArray()) {
        const std::string name = item.stringValue().value_or("");
        states.visible |= name == "visible";
        states.showing |= name == "showing";
        states.enabled |= name == "enabled";
        states.sensitive |= name == "sensitive";
        states.focused |= name == "focused";
        states.active |= name == "active";
        states.modal |= name == "modal";
        states.multiLine |= name == "multi line";
        states.editable |= name == "editable";
        states.checked |= name == "checked";
        states.indeterminate |= name == "indeterminate";
        states.selected |= name == "selected";
    }
    return states;
}

// The recorded element and its subtree as nodes, handles in pre-order as a snapshot gives them.
MacNode nodeOf(const JSONValue& json, const BusToolkit& toolkit, std::int64_t& next) {
    BusElement element;
    element.role = text(json, "role").value_or("unknown");
    element.states = statesOf(json);
    element.name = text(json, "name");
    element.description = text(json, "description");
    element.identifier = text(json, "id");
    if (const JSONValue* extents = json.get("extents");
        extents && extents->asArray() && extents->asArray()->size() == 4) {
        const auto& e = *extents->asArray();
        element.extents = Rect(e[0].numberValue().value_or(0), e[1].numberValue().value_or(0),
                               e[2].numberValue().value_or(0), e[3].numberValue().value_or(0));
    }
    element.text = text(json, "text");
    if (const JSONValue* number = json.get("number"))
        element.number = number->numberValue();
    MacNode node = MacNode::of(axFacts(element, toolkit));
    node.handle = next++;
    if (const JSONValue* children = json.get("children"); children && children->asArray())
        for (const auto& child : *children->asArray())
            node.children.push_back(nodeOf(child, toolkit, next));
    return node;
}

// The app's first window, as a snapshot reads it.
ScreenState parseRecordedTree(const std::string& name) {
    std::ifstream in(std::string(CLIPMOOR_SOURCE_DIR) + "/MacDriver/tests/fixtures/" + name);
    const std::string json((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const JSONValue app = JSONValue::parse(json);
    const BusToolkit toolkit{text(app, "toolkit").value_or("").starts_with("GTK 4.")};
    const JSONValue* windows = app.get("children");
    if (!windows || !windows->asArray() || windows->asArray()->empty())
        throw std::runtime_error(name + " holds no window");
    std::int64_t next = 0;
    MacNode window = nodeOf(windows->asArray()->front(), toolkit, next);
    window.role = "AXWindow";
    return MacScreenParser::parse(window);
}

// One line per element: role, label, value (its first 20 bytes) and window-relative frame.
std::vector<std::string> recordedLines(const ScreenState& screen) {
    std::vector<std::string> out;
    for (const auto& e : screen.elements) {
        char frame[96];
        std::snprintf(frame, sizeof frame, "%g,%g,%g,%g", e.frame.x, e.frame.y, e.frame.width,
                      e.frame.height);
        out.push_back(e.role + "|" + e.label.value_or("-") + "|" + e.value.value_or("-").substr(0, 20) + "|" +
                      frame);
    }
    return out;
}

bool lists(const std::vector<std::string>& listed, const std::string& prefix) {
    return std::any_of(listed.begin(), listed.end(),
                       [&](const std::string& line) { return line.starts_with(prefix); });
}

TEST(RecordedAppTrees, EachToolkitsMenusInputsTabsAndButtonsAreListed) {
    struct Case {
        const char* file;
        const char* title;
        Size size;
        std::vector<std::string> listed;    // whole lines
        std::vector<std::string> unlisted;  // no line starts so
    };
    const std::vector<Case> cases = {
        // GTK 3: the menu bar's menus are "menu" elements; a closed menu's items are visible but not
        // showing; the document sits in a page tab of unknown extents (-1) and has neither name nor
        // text; a menu item's title is padded for its shortcut.
        {"mousepad-menu.json",
         "Untitled 1 - Mousepad",
         {1026, 725},
         {"MenuBarItem|File|-|1,20,39,25", "MenuItem|New|-|1,45,304,25",
          "MenuItem|Open Recent|-|1,146,304,25", "MenuItem|Save As...|-|1,197,304,25",
          "MenuBarItem|Help|-|272,20,46,25", "TextArea|-|-|2,72,1022,645"},
         {"MenuItem|Undo", "MenuItem|Contents", "ScrollBar", "Tab"}},
        {"mousepad-typed.json",
         "*Untitled 1 - Mousepad",
         {1026, 725},
         {"MenuBarItem|Edit|-|40,20,41,25", "TextArea|-|Hello from Clipmoor|2,72,1022,645"},
         {"MenuItem|"}},
        // GTK 4: only the window says "showing", positions are the window's own, unnamed widgets are
        // named after their type, and the page's container has no extents at all.
        {"gnome_text_editor-typed.json",
         "Hello from Clipmoor (Draft) - Text Editor",
         {1014, 690},
         {"Button|Open recent document (Ctrl+K)|-|6,6,77,34", "Button|New tab (Ctrl+T)|-|94,11,24,24",
          "Button|Menu|-|860,6,34,34", "TextArea|-|Hello from Clipmoor|0,47,1014,643"},
         {"Group|", "Button|GtkMenuButton", "StaticText|Could Not Open File"}},
        // Qt 6: menu titles are "menu item"s holding a popup menu; line edits say neither single nor
        // multi line; tabified docks report frames above the window, which are not listed.
        {"qt_assistant-menu.json",
         "Qt Assistant",
         {1024, 700},
         {"MenuBarItem|File|-|6,0,29,19", "MenuItem|New Tab|-|6,19,198,22", "MenuItem|Quit|-|6,133,198,22",
          "MenuBarItem|Help|-|234,0,36,19", "Button|Home|-|79,23,32,31", "Tab|Contents|0|0,58,78,26",
          "Tab|Search|0|226,58,66,26"},
         {"MenuItem|Undo", "TextField|Look for:", "Button|Search"}},
        {"qt_assistant-typed.json",
         "Qt Assistant",
         {1024, 700},
         {"StaticText|Look for:|-|4,107,284,14", "TextField|Look for:|Hello from Clipmoor|4,127,284,22",
          "Tab|Index|0|78,58,57,26"},
         {"MenuItem|"}},
        // Chromium's page: heading, label, entry and button, beside the browser's own infobar.
        {"chromium_page-typed.json",
         "Sign up",
         {1024, 700},
         {"Heading|Sign up|-|8,77,1008,39", "StaticText|Your name|-|8,136,85,20",
          "TextField|Your name|Hello from Clipmoor|97,136,180,22", "Button|Send|-|281,136,51,22"},
         {"StaticText|Sign up", "Button|Minimize", "TextField|Address and search bar"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const ScreenState screen = parseRecordedTree(c.file);
        EXPECT_EQ(screen.title, c.title);
        EXPECT_EQ(screen.size, c.size);
        const auto listed = recordedLines(screen);
        for (const auto& line : c.listed)
            EXPECT_NE(std::find(listed.begin(), listed.end(), line), listed.end()) << line;
        for (const auto& prefix : c.unlisted)
            EXPECT_FALSE(lists(listed, prefix)) << prefix;
    }
}

}  // namespace
}  // namespace clipmoor
