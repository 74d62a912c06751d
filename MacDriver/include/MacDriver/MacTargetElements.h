#pragma once
// What the filming tools do to a desktop app's elements and window: the snapshot that gives the
// elements their handles, pressing an element, clicking, moving the pointer, writing a value,
// scrolling and dragging. Points are window-relative, like the snapshot's frames; the window's current
// origin is added when acting, and a point off the window is refused (it would reach another app).

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "DemoCore/documents/ScreenSnapshot.h"
#include "DemoCore/time/Clock.h"
#include "MacDriver/Accessibility.h"
#include "MacDriver/MacElementHandles.h"
#include "MacDriver/MacInput.h"

namespace clipmoor {

class MacTarget;

class MacTargetElements {
  public:
    // The app as the element actions see it; the real one is a MacTarget.
    class Host {
      public:
        virtual ~Host() = default;
        virtual const std::string& name() const = 0;
        // Whether the app's process still runs.
        virtual bool running() const = 0;
        virtual AXApp app() const = 0;
        // Global screen points.
        virtual std::optional<Rect> windowFrame() const = 0;
        virtual void bringToFront() = 0;
        // Puts the app's dialogs over its window before a read (MacTarget::placeDialogs).
        virtual void placeDialogs() = 0;
        // The app's dialog over its window as the desktop shows it (MacTarget::coveringDialog).
        virtual std::optional<ShownDialog> coveringDialog() const = 0;
        // The app's popup windows (menus, popovers) on screen (MacTarget::popupFrames).
        virtual std::vector<Rect> popupFrames() const = 0;
        virtual MacInput& input() = 0;
        virtual void pause(double seconds) = 0;
    };

    // The target's app is read through `accessibility` (the composition root's backend).
    MacTargetElements(std::shared_ptr<MacTarget> target, std::shared_ptr<AccessibilityBackend> accessibility);
    explicit MacTargetElements(std::shared_ptr<Host> host);

    // Puts the app's dialogs over its window, then reads `depth` levels under the window; "mac_no_window"
    // when it shows none, saying so when the app is no longer running; "driver" "<name> is not answering ..."
    // when the desktop shows its window but its accessibility lists none. A failed snapshot keeps the
    // previous handles.
    ScreenState snapshot(int depth);
    // A text input (by its role, or one whose text can be edited) is focused, never activated; a menu
    // item is clicked where it shows; other elements run the action that does what a click does. "ax_press"
    // when the app's own action (or the focus) did it, "click" when a click at the element's centre was
    // needed. "element_not_found" for a handle of an older screen, "driver" "The element has no frame to
    // click." when a needed click has nowhere to go.
    std::string press(std::int64_t handle);
    // "driver" "<name> has no window." without a window; bad_request for a point off the window.
    void click(Point point, bool restoringPointer);
    // Nothing without a window or off it; never fails.
    void movePointer(Point point) noexcept;
    // Whether the app took the value; the app is not activated and no input is sent.
    bool setValue(const std::string& value, std::int64_t handle);
    void scroll(std::int32_t dx, std::int32_t dy, Point point, bool restoringPointer);
    void drag(Point from, Point to, double seconds, bool restoringPointer);

  private:
    Rect requireWindow() const;
    // A click at the centre of the element of `handle`, the pointer put back: "click".
    std::string clickCentre(const AXElement& element, std::int64_t handle);

    std::shared_ptr<Host> host_;
    MacElementHandles handles_;
};

}  // namespace clipmoor
