#pragma once
// The driver's role words for the roles a Linux desktop's accessibility bus reports, so that a
// desktop app's screen reads like any other target's ("AXButton" for a push button, ...).

#include <optional>
#include <string>
#include <string_view>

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

}  // namespace clipmoor
