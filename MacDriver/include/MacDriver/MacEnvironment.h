#pragma once
// Facts of the user's desktop that matter for a take of a desktop app, and the short notes an agent
// gets about them: the usable screen size, whether desktop icons show, whether notification banners
// can appear (Focus), and the fixed note of menu-bar mode.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "DemoCore/geometry/Geometry.h"
#include "X11Desktop/DesktopConnection.h"

namespace clipmoor::MacEnvironment {

inline constexpr std::string_view menuBarModeNote =
    "menu bar: filming the panel your menu bar item opens (its own size, not 16:9). Clipmoor reopens it "
    "before "
    "each action if it closed; keep every step inside the panel, since what opens outside it (menus, other "
    "windows) is not filmed. For Mac App Previews, a window build of the panel fits better.";

// The work area (without panels), else the primary monitor, else 1440 × 875.
Size visibleScreenSize(DesktopConnection& desktop);
// The same for the display of DISPLAY.
Size visibleScreenSize();

bool isSixteenByNine(Size size);

// The monitors of the display of DISPLAY (RandR); 0 without a display.
std::size_t displayCount();

// Whether a window of the desktop type (a file manager's icons) is shown on the display.
bool desktopIconsShown();
// Focus in the sense of "no banners": on when the session has no notification service or it is
// inhibited, off when it shows banners; none when that cannot be told.
std::optional<bool> focusIsOn();

// The notes for the current desktop, in order (notifications, then desktop icons).
std::vector<std::string> notes();
std::vector<std::string> notes(bool desktopIconsShown, std::optional<bool> focusOn);

}  // namespace clipmoor::MacEnvironment
