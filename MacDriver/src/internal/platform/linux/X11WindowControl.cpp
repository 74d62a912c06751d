/*
 * Asks the window manager to activate, move or close a window by sending EWMH client messages to
 * the root window. The three operations share one pattern: open a connection, trap protocol
 * errors, send the message, then sync before both objects go away. A ToolError, such as the one
 * for a display that cannot be opened, ends the operation quietly, so callers get no sign of
 * failure.
 */
#include <X11/Xatom.h>

#include <cmath>

#include "DemoCore/errors/ToolError.h"
#include "MacDriver/MacWindowControl.h"
#include "X11Desktop/XErrors.h"
#include "XDisplay.h"

namespace clipmoor {
namespace {

using linux_desktop::XDisplay;

void sendToRoot(XDisplay& display, Window window, const char* message, const long (&data)[5]) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = display.atom(message);
    event.xclient.format = 32;
    for (int i = 0; i < 5; ++i)
        event.xclient.data.l[i] = data[i];
    // The substructure masks route the event to the window manager, which selects for them on the
    // root window.
    XSendEvent(display.get(), display.root(), False, SubstructureRedirectMask | SubstructureNotifyMask,
               &event);
}

class X11WindowControl final : public MacWindowControl {
  public:
    void activate(WindowId window) override {
        try {
            XDisplay display;
            x11::ErrorTrap trap(display.get());
            const auto id = static_cast<Window>(window);
            // Source 2: a pager-like tool acting for the user, which window managers obey at once.
            sendToRoot(display, id, "_NET_ACTIVE_WINDOW", {2, CurrentTime, 0, 0, 0});
            XRaiseWindow(display.get(), id);
            // Waits until the server has handled the requests, so that a BadWindow for a window
            // already gone arrives while the trap still stands.
            XSync(display.get(), False);
        } catch (const ToolError&) {
        }
    }

    void moveResize(WindowId window, const Rect& frame) override {
        try {
            XDisplay display;
            x11::ErrorTrap trap(display.get());
            // Static gravity: the numbers are the client area itself, not the frame around it; bits
            // 8-11 say x, y, width and height are all given; source 2 as above.
            const long flags = StaticGravity | (0xFL << 8) | (2L << 12);
            // The flags come to 10 + 0xF00 + 0x2000 = 0x2F0A. Coordinates are rounded, not
            // truncated, so 99.6 is sent as 100.
            sendToRoot(display, static_cast<Window>(window), "_NET_MOVERESIZE_WINDOW",
                       {flags, std::lround(frame.x), std::lround(frame.y), std::lround(frame.width),
                        std::lround(frame.height)});
            XSync(display.get(), False);
        } catch (const ToolError&) {
        }
    }

    void close(WindowId window) override {
        try {
            XDisplay display;
            x11::ErrorTrap trap(display.get());
            sendToRoot(display, static_cast<Window>(window), "_NET_CLOSE_WINDOW", {CurrentTime, 2, 0, 0, 0});
            XSync(display.get(), False);
        } catch (const ToolError&) {
        }
    }
};

}  // namespace

std::shared_ptr<MacWindowControl> makeX11WindowControl() {
    return std::make_shared<X11WindowControl>();
}

}  // namespace clipmoor
