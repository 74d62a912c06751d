#include "UserIdle.h"

#include <X11/Xlib.h>
#include <X11/extensions/scrnsaver.h>

namespace clipmoor {

std::optional<double> userIdleSeconds() {
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return std::nullopt;
    std::optional<double> idle;
    int eventBase = 0;
    int errorBase = 0;
    if (XScreenSaverQueryExtension(display, &eventBase, &errorBase)) {
        if (XScreenSaverInfo* info = XScreenSaverAllocInfo()) {
            if (XScreenSaverQueryInfo(display, DefaultRootWindow(display), info))
                idle = static_cast<double>(info->idle) / 1000.0;
            XFree(info);
        }
    }
    XCloseDisplay(display);
    return idle;
}

}  // namespace clipmoor
