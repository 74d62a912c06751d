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

std::optional<unsigned long> XDisplay::cardinal(Window window, const char* property, Atom type) const {
    x11::ErrorTrap trap(display_);
    Atom actualType = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    const int status = XGetWindowProperty(display_, window, atom(property), 0, 1, False, type, &actualType,
                                          &format, &count, &after, &data);
    std::optional<unsigned long> value;
    if (status == Success && !trap.failed() && data && actualType == type && format == 32 && count >= 1)
        value = reinterpret_cast<unsigned long*>(data)[0];
    if (data)
        XFree(data);
    return value;
}

std::optional<std::pair<int, int>> XDisplay::pointer() const {
    x11::ErrorTrap trap(display_);
    Window rootReturn = None, child = None;
    int rootX = 0, rootY = 0, windowX = 0, windowY = 0;
    unsigned int mask = 0;
    if (!XQueryPointer(display_, root(), &rootReturn, &child, &rootX, &rootY, &windowX, &windowY, &mask) ||
        trap.failed())
        return std::nullopt;
    return std::pair{rootX, rootY};
}

}  // namespace clipmoor::linux_desktop
