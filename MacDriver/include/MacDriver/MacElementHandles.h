#pragma once
// The handle list of a desktop target's latest snapshot. Every snapshot gets a new generation and
// the handles it gives out carry it (generation in the high 32 bits, the element's index in the low
// ones), so a handle of an older screen is refused instead of reaching whatever element now holds
// its index.

#include <cstdint>
#include <mutex>
#include <vector>

#include "DemoCore/documents/ScreenSnapshot.h"
#include "MacDriver/Accessibility.h"

namespace clipmoor {

class MacElementHandles {
  public:
    // Reads `depth` levels under `window` (a modal dialog of `app` over it joins as its covering
    // sheet), keeps the elements read as the new handle list and returns the screen. With the
    // window's own area on screen (`onScreen`, as the desktop tells it), frames are relative to that
    // area and the screen has its size: what is filmed and clicked, whether the toolkit counts its
    // window with the window manager's frame or places its elements relative to the window.
    // `covering` is the app's dialog over the window as the desktop shows it: the top-level of that
    // title joins as the sheet, its elements placed by the dialog's own area when the toolkit places
    // them relative to it; when the app lists no such top-level, the sheet is an empty one that says so.
    // `popups` are the app's popup windows on screen (root coordinates): a menu of the window that the
    // toolkit places relative to the control that opened it is placed on the popup of its size.
    ScreenState snapshot(const AXApp& app, const AXElement& window, int depth,
                         std::optional<Rect> onScreen = std::nullopt,
                         const std::optional<ShownDialog>& covering = std::nullopt,
                         const std::vector<Rect>& popups = {});
    // What turns the live frame of an element of the latest snapshot into screen points: zero unless
    // the toolkit places its elements relative to their window (the main window's, or the dialog's).
    Point screenOffset(std::int64_t handle) const;
    // The element of a handle of the latest snapshot; "element_not_found" "The element is gone;
    // observe the screen again." for any other handle.
    AXElement lookup(std::int64_t handle) const;

    static std::int64_t handle(std::uint32_t generation, std::size_t index) {
        return static_cast<std::int64_t>((static_cast<std::uint64_t>(generation) << 32) | index);
    }

  private:
    mutable std::mutex lock_;
    std::uint32_t generation_ = 0;
    std::vector<AXElement> handles_;
    // Per handle.
    std::vector<Point> offsets_;
};

}  // namespace clipmoor
