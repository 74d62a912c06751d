#include "UserIdle.h"

#include <X11/Xlib.h>
#include <X11/extensions/scrnsaver.h>

#include <atomic>

#include "X11Desktop/XErrors.h"

namespace clipmoor {

std::optional<double> userIdleSeconds() {
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return std::nullopt;
    // Asked from whichever thread wants the activity: a server that goes away marks the connection
    // lost instead of ending the app, and the extension is set up beside other threads' connections.
    std::atomic<bool> lost{false};
    x11::guardDisplay(display, &lost);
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
    if (lost) {
        // The library's state of a lost connection is not to be trusted; its memory is left.
        return std::nullopt;
    }
    XCloseDisplay(display);
    return idle;
}

}  // namespace clipmoor
