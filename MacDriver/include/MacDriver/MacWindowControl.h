#pragma once
// What the driver changes about windows of the desktop: which one is active (and on top), and where
// one sits. Asks the window manager through its EWMH messages; it may refuse or take a moment.

#include <memory>

#include "DemoCore/geometry/Geometry.h"
#include "X11Desktop/DesktopConnection.h"

namespace clipmoor {

class MacWindowControl {
  public:
    virtual ~MacWindowControl() = default;
    // Asks for the window to become active and raises it; a minimised window is restored.
    virtual void activate(WindowId window) = 0;
    // Asks for the window's own area (without decorations) to become `frame`, in root coordinates.
    virtual void moveResize(WindowId window, const Rect& frame) = 0;
    // Asks the window to close, as its close button would (the app may ask to save first).
    virtual void close(WindowId window) = 0;
};

// Through the X display of DISPLAY; each call opens its own connection. Failures are ignored.
std::shared_ptr<MacWindowControl> makeX11WindowControl();

}  // namespace clipmoor
