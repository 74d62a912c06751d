#pragma once
// The thin layer through which the desktop driver reads and changes another app's interface: the
// app's element (`AXApp`) and one element inside it (`AXElement`), over an accessibility backend
// (AT-SPI on Linux, nothing elsewhere, a scripted tree in tests). Nothing here throws: a failed read
// is an absent value, an empty list or false, and the callers decide what that means. Roles are
// given in the driver's own words ("AXButton", "AXStaticText", ...), whatever the backend calls them.

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "DemoCore/geometry/Geometry.h"

namespace clipmoor {

class AXElement;

// Everything one element tells in a single read: the facts a tree node is made of.
struct AXFacts {
    std::optional<std::string> role;
    std::optional<std::string> subrole;
    std::optional<std::string> title;
    std::optional<std::string> detail;
    std::optional<std::string> value;
    std::optional<std::string> identifier;
    // Global screen points; absent when the element has no geometry.
    std::optional<Point> position;
    std::optional<Size> size;
    std::optional<bool> enabled;
    std::optional<bool> focused;
    // Window states: the active top-level, and one that keeps the rest of the app from input.
    bool active = false;
    bool modal = false;
    bool visible = true;
    // Its position is relative to its window's content rather than to the screen (GTK 4 on X11
    // cannot tell where its windows are).
    bool windowRelative = false;
    // Absent when the children were not asked for or could not be read.
    std::optional<std::vector<AXElement>> children;
};

// One live element of a backend.
class AccessibleObject {
  public:
    virtual ~AccessibleObject() = default;
    // None when the element does not answer at all (gone, or past the time-out).
    virtual std::optional<AXFacts> facts(bool withChildren) = 0;
    virtual std::vector<AXElement> children() = 0;
    virtual std::optional<std::string> role() = 0;
    virtual std::optional<std::string> value() = 0;
    virtual std::optional<Rect> frame() = 0;
    // "AXPress" stands for the action that does what a click does, when the element has one.
    virtual std::vector<std::string> actionNames() = 0;
    // Performs that action without waiting on what it does: true when the app took it, or did not
    // answer within a moment (it runs what the press started, such as a dialog, before it answers).
    virtual bool press() = 0;
    // Whether the user can change its text (false when that cannot be read).
    virtual bool editable() = 0;
    virtual bool setValue(const std::string& value) = 0;
    virtual bool focus() = 0;
    // A tree read of `depth` levels below this element is about to start: a backend may fetch it
    // ahead in one go.
    virtual void prepareRead(int depth) { (void)depth; }
    // The same text for every wrapper of one live element.
    virtual std::string identity() const { return std::to_string(reinterpret_cast<std::uintptr_t>(this)); }
};

class AXElement {
  public:
    AXElement() = default;
    explicit AXElement(std::shared_ptr<AccessibleObject> object) : object_(std::move(object)) {}

    bool isNull() const { return object_ == nullptr; }
    bool sameAs(const AXElement& other) const {
        return object_ && other.object_ && object_->identity() == other.object_->identity();
    }
    const std::shared_ptr<AccessibleObject>& object() const { return object_; }

    std::optional<AXFacts> facts(bool withChildren) const;
    void prepareRead(int depth) const;
    std::vector<AXElement> children() const;
    std::optional<std::string> role() const;
    std::optional<std::string> value() const;
    std::optional<Rect> frame() const;
    std::vector<std::string> actionNames() const;
    bool press() const;
    bool editable() const;
    bool setValue(const std::string& value) const;
    bool focus() const;

    // The frame of two separately read values: zeros for a missing one.
    static Rect frame(const std::optional<Point>& position, const std::optional<Size>& size);

  private:
    std::shared_ptr<AccessibleObject> object_;
};

class AccessibilityBackend;

// A dialog of the app over its window as the desktop shows it: a window of its own, modal or the one
// that has the focus. Toolkits that do not tell their accessibility that a top-level is a dialog (Qt's
// modal ones, GTK 4's "filler") are matched to it by title.
struct ShownDialog {
    std::string title;
    // Its own area in root coordinates.
    Rect frame;
};

// The application element of one running process.
class AXApp {
  public:
    AXApp(pid_t pid, AXElement root) : pid_(pid), root_(std::move(root)) {}
    // Through the backend (AT-SPI, with its 2 s answer time-out); an app that has not registered yet
    // gets an empty root, on which every read fails.
    static AXApp forPid(AccessibilityBackend& backend, pid_t pid);

    pid_t pid() const { return pid_; }
    const AXElement& root() const { return root_; }

    // The app's current window: the visible top-level that is active, else the largest visible one;
    // dialogs (and the top-level titled as the desktop's `covering` dialog) count only when the app
    // shows nothing else (a modal one covers its window instead).
    std::optional<AXElement> window(const std::optional<ShownDialog>& covering = std::nullopt) const;
    // A visible modal top-level of the app other than `window` (a dialog over it), else its top-level
    // titled as the desktop's `covering` dialog, if any.
    std::optional<AXElement> modalOver(const AXElement& window,
                                       const std::optional<ShownDialog>& covering = std::nullopt) const;

  private:
    pid_t pid_;
    AXElement root_;
};

// Where applications are found.
class AccessibilityBackend {
  public:
    virtual ~AccessibilityBackend() = default;
    // The root element of the app of `pid`; an empty element when it is not registered.
    virtual AXElement application(pid_t pid) = 0;

    // AT-SPI where its bus answers, else one that finds nothing. The composition root makes one and
    // passes it to what reads apps.
    static std::shared_ptr<AccessibilityBackend> make();
};

// Whether the role is one that typing goes into ("AXTextField", "AXTextArea", "AXComboBox",
// "AXSearchField", "AXSecureTextField").
bool isTextInputRole(std::string_view role);

// The text without leading and trailing spaces and tabs (line breaks stay); none when nothing is left.
std::optional<std::string> trimmedNonEmpty(std::string_view text);

}  // namespace clipmoor
