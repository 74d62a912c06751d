/*
 * Wraps an accessibility object that may be absent and chooses which top-level window of an app to
 * act on. A call on an element goes straight to its object, or gives an empty or false answer when
 * there is none, so callers can chain calls without a null check. The window choice reads the
 * root's children anew on each call, keeps the visible ones with their facts for that call alone,
 * and recognises the dialog the desktop reports by comparing titles.
 */
#include "MacDriver/Accessibility.h"

namespace clipmoor {

std::optional<AXFacts> AXElement::facts(bool withChildren) const {
    return object_ ? object_->facts(withChildren) : std::nullopt;
}

void AXElement::prepareRead(int depth) const {
    if (object_)
        object_->prepareRead(depth);
}

std::vector<AXElement> AXElement::children() const {
    return object_ ? object_->children() : std::vector<AXElement>{};
}

std::optional<std::string> AXElement::role() const {
    return object_ ? object_->role() : std::nullopt;
}

std::optional<std::string> AXElement::value() const {
    return object_ ? object_->value() : std::nullopt;
}

std::optional<Rect> AXElement::frame() const {
    return object_ ? object_->frame() : std::nullopt;
}

std::vector<std::string> AXElement::actionNames() const {
    return object_ ? object_->actionNames() : std::vector<std::string>{};
}

// False means either that there is no object or that its own press gave false; the caller cannot
// tell the two apart.
bool AXElement::press() const {
    return object_ && object_->press();
}

bool AXElement::editable() const {
    return object_ && object_->editable();
}

bool AXElement::setValue(const std::string& value) const {
    return object_ && object_->setValue(value);
}

bool AXElement::focus() const {
    return object_ && object_->focus();
}

// A missing position or size becomes a default Point or Size, so a rectangle comes back even for
// an element that reported neither.
Rect AXElement::frame(const std::optional<Point>& position, const std::optional<Size>& size) {
    const Point origin = position.value_or(Point{});
    const Size extent = size.value_or(Size{});
    return Rect(origin.x, origin.y, extent.width, extent.height);
}

AXApp AXApp::forPid(AccessibilityBackend& backend, pid_t pid) {
    return AXApp(pid, backend.application(pid));
}

namespace {

struct TopLevel {
    AXElement element;
    AXFacts facts;
};

// A dialog stands beside the app's main window (the desktop's window list does not count it as one).
bool isDialog(const AXFacts& facts) {
    return facts.modal || facts.subrole == "AXDialog";
}

bool isCovering(const AXFacts& facts, const std::optional<ShownDialog>& covering) {
    return covering && facts.title == covering->title;
}

// `dialogs` selects which half of the top-levels competes: dialogs and the covering one, or the
// rest. The first active one wins at once whatever its size; otherwise the largest does, so
// 800x600 (480000) beats 300x200 (60000). Equal areas keep the earlier one.
std::optional<AXElement> pickWindow(const std::vector<TopLevel>& topLevels, bool dialogs,
                                    const std::optional<ShownDialog>& covering) {
    const TopLevel* largest = nullptr;
    // Starts below zero so that a window with an empty frame, counted as area 0, can still be
    // chosen when nothing better exists.
    double largestArea = -1;
    for (const auto& topLevel : topLevels) {
        if ((isDialog(topLevel.facts) || isCovering(topLevel.facts, covering)) != dialogs)
            continue;
        if (topLevel.facts.active)
            return topLevel.element;
        const Rect frame = AXElement::frame(topLevel.facts.position, topLevel.facts.size);
        const double area = frame.isEmpty() ? 0 : frame.width * frame.height;
        if (area > largestArea) {
            largestArea = area;
            largest = &topLevel;
        }
    }
    return largest ? std::optional(largest->element) : std::nullopt;
}

std::vector<TopLevel> visibleTopLevels(const AXElement& root) {
    std::vector<TopLevel> topLevels;
    for (auto& child : root.children()) {
        // The facts are read before the child is moved into the list; a child whose facts cannot
        // be read is left out like an invisible one.
        auto facts = child.facts(false);
        if (facts && facts->visible)
            topLevels.push_back({std::move(child), std::move(*facts)});
    }
    return topLevels;
}

}  // namespace

// A dialog is returned only when no ordinary window is visible, so an app that shows nothing but a
// dialog still has a window to read.
std::optional<AXElement> AXApp::window(const std::optional<ShownDialog>& covering) const {
    const auto topLevels = visibleTopLevels(root_);
    if (auto window = pickWindow(topLevels, false, covering))
        return window;
    return pickWindow(topLevels, true, covering);
}

// `window` itself is skipped in both passes, since window() may already have returned the dialog.
// A top-level that calls itself modal is preferred to one matched by title.
std::optional<AXElement> AXApp::modalOver(const AXElement& window,
                                          const std::optional<ShownDialog>& covering) const {
    const auto topLevels = visibleTopLevels(root_);
    for (const auto& topLevel : topLevels)
        if (topLevel.facts.modal && !topLevel.element.sameAs(window))
            return topLevel.element;
    // Qt does not tell its accessibility that the dialog it runs is modal, and GTK 4 does not even
    // tell that its dialog is one (its top-level is a "filler"); the desktop knows.
    for (const auto& topLevel : topLevels)
        if (isCovering(topLevel.facts, covering) && !topLevel.element.sameAs(window))
            return topLevel.element;
    return std::nullopt;
}

bool isTextInputRole(std::string_view role) {
    return role == "AXTextField" || role == "AXTextArea" || role == "AXComboBox" || role == "AXSearchField" ||
           role == "AXSecureTextField";
}

// Strips spaces and tabs only; a line break counts as text. "  Save\t" has first 2 and last 5,
// which gives the four characters "Save".
std::optional<std::string> trimmedNonEmpty(std::string_view text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos)
        return std::nullopt;
    const auto last = text.find_last_not_of(" \t");
    return std::string(text.substr(first, last - first + 1));
}

}  // namespace clipmoor
