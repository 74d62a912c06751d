#include "MacDriver/AccessibilityRoles.h"

#include <array>
#include <utility>

namespace clipmoor {

namespace {

struct RoleEntry {
    std::string_view bus;
    std::string_view role;
    std::string_view subrole;
};

// Menus keep the words by which the screen parser lists a menu bar; scroll bars the one it skips.
constexpr std::array<RoleEntry, 49> roleTable{{
    {"application", "AXApplication", ""},
    {"frame", "AXWindow", ""},
    {"window", "AXWindow", ""},
    {"dialog", "AXWindow", "AXDialog"},
    {"alert", "AXWindow", "AXDialog"},
    {"file chooser", "AXWindow", "AXDialog"},
    {"color chooser", "AXWindow", "AXDialog"},
    {"push button", "AXButton", ""},
    {"button", "AXButton", ""},
    {"toggle button", "AXCheckBox", "AXToggle"},
    {"check box", "AXCheckBox", ""},
    {"radio button", "AXRadioButton", ""},
    {"label", "AXStaticText", ""},
    {"static", "AXStaticText", ""},
    {"caption", "AXStaticText", ""},
    {"heading", "AXHeading", ""},
    {"document web", "AXWebArea", ""},
    {"paragraph", "AXStaticText", ""},
    {"text", "AXTextField", ""},
    {"entry", "AXTextField", ""},
    {"password text", "AXSecureTextField", ""},
    {"spin button", "AXIncrementor", ""},
    {"slider", "AXSlider", ""},
    {"dial", "AXSlider", ""},
    {"progress bar", "AXProgressIndicator", ""},
    {"level bar", "AXLevelIndicator", ""},
    {"scroll bar", "AXScrollBar", ""},
    {"scroll pane", "AXScrollArea", ""},
    {"list", "AXList", ""},
    {"list box", "AXList", ""},
    {"list item", "AXCell", ""},
    {"table", "AXTable", ""},
    {"tree table", "AXOutline", ""},
    {"tree", "AXOutline", ""},
    {"table cell", "AXCell", ""},
    {"tree item", "AXCell", ""},
    {"table column header", "AXButton", "AXSortButton"},
    {"table row header", "AXButton", ""},
    {"menu bar", "AXMenuBar", ""},
    {"menu", "AXMenu", ""},
    {"popup menu", "AXMenu", ""},
    {"menu item", "AXMenuItem", ""},
    {"check menu item", "AXMenuItem", ""},
    {"radio menu item", "AXMenuItem", ""},
    {"tool bar", "AXToolbar", ""},
    {"page tab list", "AXTabGroup", ""},
    {"page tab", "AXRadioButton", "AXTab"},
    {"link", "AXLink", ""},
    {"image", "AXImage", ""},
}};

constexpr std::array<RoleEntry, 8> groupRoles{{
    {"panel", "AXGroup", ""},
    {"filler", "AXGroup", ""},
    {"section", "AXGroup", ""},
    {"grouping", "AXGroup", ""},
    {"form", "AXGroup", ""},
    {"split pane", "AXSplitGroup", ""},
    {"icon", "AXImage", ""},
    {"status bar", "AXGroup", ""},
}};

const RoleEntry* find(std::string_view busRole) {
    for (const auto& entry : roleTable)
        if (entry.bus == busRole)
            return &entry;
    for (const auto& entry : groupRoles)
        if (entry.bus == busRole)
            return &entry;
    return nullptr;
}

std::string capitalisedWords(std::string_view name) {
    std::string word = "AX";
    bool start = true;
    for (const char c : name) {
        if (c == ' ' || c == '-' || c == '_') {
            start = true;
            continue;
        }
        word += start && c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
        start = false;
    }
    return word == "AX" ? "AXUnknown" : word;
}

}  // namespace

AXRoleWords axRoleWords(std::string_view busRole, bool multiLine, bool editable) {
    if ((busRole == "text" || busRole == "entry") && multiLine)
        return {"AXTextArea", std::nullopt};
    if (busRole == "combo box")
        return {editable ? "AXComboBox" : "AXPopUpButton", std::nullopt};
    if (const auto* entry = find(busRole)) {
        AXRoleWords words{std::string(entry->role), std::nullopt};
        if (!entry->subrole.empty())
            words.subrole = std::string(entry->subrole);
        return words;
    }
    return {capitalisedWords(busRole), std::nullopt};
}

AXValueSource axValueSource(std::string_view role) {
    if (role == "AXTextField" || role == "AXTextArea" || role == "AXSecureTextField" || role == "AXComboBox")
        return AXValueSource::text;
    if (role == "AXSlider" || role == "AXIncrementor" || role == "AXProgressIndicator" ||
        role == "AXLevelIndicator" || role == "AXScrollBar")
        return AXValueSource::number;
    if (role == "AXCheckBox" || role == "AXRadioButton")
        return AXValueSource::checked;
    return AXValueSource::none;
}

}  // namespace clipmoor
