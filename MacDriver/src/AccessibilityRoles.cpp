/*
 * Translates what the accessibility bus says about an element into the AX words and facts the rest
 * of the driver reads. The bus role is turned into a role and subrole first, because the kind of
 * value and the choice of click action both depend on that role. Names from GTK 4 are tidied on
 * the way, and its visibility is judged by a looser test. Everything here is computed from the
 * arguments and constant tables, with no state kept between calls.
 */
#include "MacDriver/AccessibilityRoles.h"

#include <array>
#include <charconv>
#include <cmath>
#include <string>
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

// Looked up after roleTable, so a bus role listed in both would take its words from there.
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

// Builds a role for bus roles that no table lists: "date editor" becomes "AXDateEditor". Only the
// letters a to z are raised, without regard to the locale, and a name with no characters besides
// separators gives "AXUnknown".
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

// GTK 4's fallback name: one word of letters and digits with at least two capitals, the first one
// of them leading ("GtkMenuButton", "AdwTabView", "EditorSourceView").
bool isTypeName(std::string_view name) {
    int capitals = 0;
    for (const char c : name) {
        const bool upper = c >= 'A' && c <= 'Z';
        if (!upper && !(c >= 'a' && c <= 'z') && !(c >= '0' && c <= '9'))
            return false;
        capitals += upper ? 1 : 0;
    }
    // The count is tested first: an empty name has no capitals, so front() is not reached for it.
    return capitals >= 2 && name.front() >= 'A' && name.front() <= 'Z';
}

// GTK 4 names a button with a label by the label twice, its mnemonic mark kept in the first
// ("Save _As… Save As…", "Save Save"): the label once is its name.
std::optional<std::string> onceNamed(const std::string& name) {
    // Each space is tried as the border between the two copies, since the label may hold spaces
    // itself. In "Save _As… Save As…" the first space leaves "Save" against "_As… Save As…", which
    // differ; the second gives "Save As…" on both sides once the underscore is gone.
    for (std::size_t space = name.find(' '); space != std::string::npos; space = name.find(' ', space + 1)) {
        std::string first = name.substr(0, space);
        std::erase(first, '_');
        if (!first.empty() && name.compare(space + 1, std::string::npos, first) == 0)
            return first;
    }
    return std::nullopt;
}

std::string decimal(double value) {
    char buffer[64];
    // Whole numbers go through the integer form because the shortest form of a double may use an
    // exponent: 100000 would read "1e+05". The bound of 1e15 keeps the cast within long long, and
    // infinities and NaN are kept away from it. 3.0 gives "3" and 0.5 gives "0.5".
    const bool whole = std::isfinite(value) && value == std::floor(value) && std::fabs(value) < 1e15;
    const auto end = whole ? std::to_chars(buffer, buffer + sizeof buffer, static_cast<long long>(value)).ptr
                           : std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
    return std::string(buffer, end);
}

std::string lowered(std::string_view name) {
    std::string text(name);
    for (auto& c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return text;
}

}  // namespace

// The roles that depend on a state are settled before the tables are asked, since a table entry
// knows only the name. A role in neither table still gets a word made from its name.
AXRoleWords axRoleWords(std::string_view busRole, bool multiLine, bool editable) {
    // Must come before the lookup, where both names are listed as the single-line AXTextField.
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

// Takes the translated role, not the bus one. A toggle button therefore counts as checked, having
// become an AXCheckBox, while a combo box that cannot be edited has no value.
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

// Gives an index into `actions`, or nothing when no action stands for a click. The first match in
// the element's own order wins, whatever its name: {"focus", "Toggle", "press"} gives 1. Text
// inputs are refused even when they offer such an action.
std::optional<std::size_t> clickAction(std::string_view busRole, const BusStates& states,
                                       const std::vector<std::string>& actions) {
    const std::string role = axRoleWords(busRole, states.multiLine, states.editable).role;
    if (states.editable || isTextInputRole(role))
        return std::nullopt;
    // On a row, "activate" is not accepted as a click, though "press", "click" and "toggle" are.
    // AXRow and AXTableRow are in no table; they arise from the bus names "row" and "table row"
    // through capitalisedWords.
    const bool row = role == "AXCell" || role == "AXRow" || role == "AXTableRow";
    for (std::size_t i = 0; i < actions.size(); ++i) {
        const std::string name = lowered(actions[i]);
        if (name == "press" || name == "click" || name == "toggle" || (name == "activate" && !row))
            return i;
    }
    return std::nullopt;
}

AXFacts axFacts(const BusElement& element, const BusToolkit& toolkit) {
    const BusStates& states = element.states;
    AXFacts facts;
    const AXRoleWords words = axRoleWords(element.role, states.multiLine, states.editable);
    facts.role = words.role;
    facts.subrole = words.subrole;
    facts.title = element.name;
    // A type name is no title, so it is dropped before the doubled label is looked for.
    if (toolkit.gtk4 && facts.title && isTypeName(*facts.title))
        facts.title.reset();
    if (toolkit.gtk4 && facts.title)
        if (std::optional<std::string> once = onceNamed(*facts.title))
            facts.title = std::move(once);
    facts.detail = element.description;
    facts.identifier = element.identifier;
    if (element.extents) {
        facts.position = Point{element.extents->x, element.extents->y};
        facts.size = Size{element.extents->width, element.extents->height};
    }
    facts.enabled = states.enabled || states.sensitive;
    facts.focused = states.focused;
    facts.active = states.active;
    facts.modal = states.modal;
    // For other toolkits an element must be both visible and showing; for GTK 4 the visible state
    // alone is enough.
    facts.visible = states.visible && (states.showing || toolkit.gtk4);
    // Tells the reader of the facts that a GTK 4 position counts from the window and not from the
    // screen.
    facts.windowRelative = toolkit.gtk4;
    switch (axValueSource(words.role)) {
        case AXValueSource::none:
            break;
        // The value is a single digit: 2 for a mixed state, which is tested first and so wins over
        // checked, 1 for on and 0 for off.
        case AXValueSource::checked:
            // A tab tells whether it is the current one by its selection.
            facts.value.emplace(1, states.indeterminate                                              ? '2'
                                   : states.checked || (words.subrole == "AXTab" && states.selected) ? '1'
                                                                                                     : '0');
            break;
        case AXValueSource::text:
            // Empty text leaves the value absent, so it looks the same as an element that gave no
            // text.
            if (element.text && !element.text->empty())
                facts.value = element.text;
            break;
        case AXValueSource::number:
            if (element.number)
                facts.value = decimal(*element.number);
            break;
    }
    return facts;
}

}  // namespace clipmoor
