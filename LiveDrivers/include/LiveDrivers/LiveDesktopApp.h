#pragma once
// The desktop apps of this machine's X session as the desktop driver launches and drives them: the
// desktop target (process, windows, input), its element snapshot and actions over AT-SPI, and, in
// tray mode, the panel its tray item opens.

#include <memory>

#include "DemoCore/time/Clock.h"
#include "LiveDrivers/DesktopApp.h"
#include "MacDriver/Accessibility.h"
#include "MacDriver/MacPermissions.h"
#include "MacDriver/MacTarget.h"
#include "MacDriver/StatusItems.h"

namespace clipmoor {

struct LiveDesktopServices {
    // Its clock is replaced by the one below, which the launcher keeps alive.
    MacDesktop desktop;
    std::shared_ptr<const Clock> clock;
    std::shared_ptr<StatusItems> tray;
    // Where the apps' elements are read.
    std::shared_ptr<AccessibilityBackend> accessibility;
    // Outlives the launcher; a snapshot needs accessibility.
    MacPermissions* permissions = nullptr;
};

DesktopLauncher makeLiveDesktopLauncher(LiveDesktopServices services);

}  // namespace clipmoor
