/*
 * Holds one Xlib connection for the life of an object and reads window properties and the pointer
 * through it. The constructor either leaves an open display or throws, so the other methods use it
 * without a null check. Reads run under an error trap and turn a protocol error into an empty
 * result.
 */
#include "XDisplay.h"

#include <X11/Xatom.h>

#include "DemoCore/errors/ToolError.h"
#include "X11Desktop/XErrors.h"

namespace clipmoor::linux_desktop {

XDisplay::XDisplay() {
    display_ = XOpenDisplay(nullptr);
    if (!display_)
        throw ToolError("driver", "Cannot open the X display (is DISPLAY set to a running X session?).");
    x11::guardDisplay(display_, &lost_);
}

XDisplay::~XDisplay() {
    XCloseDisplay(display_);
}

std::vector<unsigned long> XDisplay::values(Window window, const char* property, Atom type,
                                            long limit) const {
    x11::ErrorTrap trap(display_);
    Atom actualType = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::vector<unsigned long> result;
    // A property of another type still returns Success, with its real type in actualType, hence
    // the checks that follow the call.
    if (XGetWindowProperty(display_, window, atom(property), 0, limit, False, type, &actualType, &format,
                           &count, &after, &data) == Success &&
        !trap.failed() && data && actualType == type && format == 32) {
        // Xlib hands 32-bit items back as longs.
        const auto* items = reinterpret_cast<const unsigned long*>(data);
        result.assign(items, items + count);
    }
    // Freed outside the check above, since a buffer may come back even when its type or format is
    // refused.
    if (data)
        XFree(data);
    return result;
}

std::optional<unsigned long> XDisplay::cardinal(Window window, const char* property, Atom type) const {
    const std::vector<unsigned long> found = values(window, property, type, 1);
    if (found.empty())
        return std::nullopt;
    return found.front();
}

std::optional<std::pair<int, int>> XDisplay::pointer() const {
    x11::ErrorTrap trap(display_);
    Window rootReturn = None, child = None;
    int rootX = 0, rootY = 0, windowX = 0, windowY = 0;
    unsigned int mask = 0;
    // XQueryPointer returns False when the pointer is on another screen.
    if (!XQueryPointer(display_, root(), &rootReturn, &child, &rootX, &rootY, &windowX, &windowY, &mask) ||
        trap.failed())
        return std::nullopt;
    return std::pair{rootX, rootY};
}

}  // namespace clipmoor::linux_desktop
