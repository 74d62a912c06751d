#pragma once
// The EWMH window type, for telling app windows from the desktop's own (panels, docks, the desktop).

#include "X11Desktop/DesktopConnection.h"

namespace clipmoor {

// False for a dock or desktop window of the display of DISPLAY; true otherwise (and without a display).
bool isAppWindow(WindowId window);

}  // namespace clipmoor
