#pragma once
// The driver's role words for the roles a Linux desktop's accessibility bus reports, so that a
// desktop app's screen reads like any other target's ("AXButton" for a push button, ...).

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "MacDriver/Accessibility.h"

namespace clipmoor {

struct AXRoleWords {
    std::string role;
    std::optional<std::string> subrole;

    bool operator==(const AXRoleWords&) const = default;
};

// `busRole` is the bus's role name ("push button", "check box", ...). A text that holds several
// lines is a text area; an editable combo box is a combo box, a fixed one a pop-up button. Roles
// without a word of their own become "AX" and their name in capitalised words ("AXTearOffMenuItem").
AXRoleWords axRoleWords(std::string_view busRole, bool multiLine = false, bool editable = false);

// How the role's value reads: from its text, its number, its checked state, or not at all.
enum class AXValueSource { none, text, number, checked };
AXValueSource axValueSource(std::string_view role);

// The states of an element that its facts are made of, in the bus's words.
struct BusStates {
    bool visible = false;
    bool showing = false;
    bool enabled = false;
    bool sensitive = false;
    bool focused = false;
    bool active = false;
    bool modal = false;
    bool multiLine = false;
    bool editable = false;
    bool checked = false;
    bool indeterminate = false;
    bool selected = false;
};

// What the bus tells of one element: its role's name, states, name, description, accessible id,
// screen extents, and the text or number its role's value reads from.
struct BusElement {
    std::string role;
    BusStates states;
    std::optional<std::string> name;
    std::optional<std::string> description;
    std::optional<std::string> identifier;
    std::optional<Rect> extents;
    std::optional<std::string> text;
    std::optional<double> number;
};

// How the app's toolkit tells what it tells.
struct BusToolkit {
    // GTK 4 marks only its windows "showing" (a visible element is shown), names an element
    // without a label after its widget type ("GtkMenuButton"), which is no label, and places
    // elements relative to their window's content.
    bool gtk4 = false;
};

// Which of an element's own actions (the bus's names, in the app's order) does what a click on it
// does: the first "press", "click", "toggle" or "activate". None for a text input (by its role or its
// editable state): its "activate" is Return in the field, which submits a form or answers a dialog,
// and an editable combo box's "press" opens its list where a click puts the caret in its text. A row's
// or a cell's "activate" is a double click (it opens what the row shows), so only a press, click or
// toggle counts there.
std::optional<std::size_t> clickAction(std::string_view busRole, const BusStates& states,
                                       const std::vector<std::string>& actions);

// The element's facts in the driver's words (without children).
AXFacts axFacts(const BusElement& element, const BusToolkit& toolkit);

}  // namespace clipmoor
