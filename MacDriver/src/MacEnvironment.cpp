/*
 * Reads facts about the desktop that matter before a recording: the usable screen size, the number
 * of displays, and settings that could disturb a take. The size and count functions that connect
 * for themselves catch DesktopError and return a fallback, so callers need not handle a missing
 * display.
 */
#include "MacDriver/MacEnvironment.h"

#include <cmath>

namespace clipmoor::MacEnvironment {

// Tries the work area, then the primary monitor, then the first one listed, and finally a fixed
// size. Empty rectangles are passed over at each stage, so the result always has an area.
Size visibleScreenSize(DesktopConnection& desktop) {
    if (std::optional<Rect> area = desktop.workArea(); area && !area->isEmpty())
        return Size{area->width, area->height};
    const std::vector<Monitor> monitors = desktop.monitors();
    for (const Monitor& monitor : monitors) {
        if (monitor.primary && !monitor.frame.isEmpty())
            return Size{monitor.frame.width, monitor.frame.height};
    }
    if (!monitors.empty() && !monitors.front().frame.isEmpty())
        return Size{monitors.front().frame.width, monitors.front().frame.height};
    return Size{1440, 875};
}

Size visibleScreenSize() {
    try {
        return visibleScreenSize(*connectX11());
    } catch (const DesktopError&) {
        return Size{1440, 875};
    }
}

std::size_t displayCount() {
    try {
        return connectX11()->monitors().size();
    } catch (const DesktopError&) {
        return 0;
    }
}

bool isSixteenByNine(Size size) {
    // Written as a negation so that a NaN height is refused along with zero and negative ones.
    if (!(size.height > 0))
        return false;
    // The tolerance lets through sizes rounded to whole pixels: 1366 by 768 is off by about 0.001
    // and passes, while 1440 by 875 is off by about 0.13 and does not.
    return std::fabs(size.width / size.height - 16.0 / 9.0) < 0.018;
}

std::vector<std::string> notes() {
    return notes(desktopIconsShown(), focusIsOn());
}

std::vector<std::string> notes(bool iconsShown, std::optional<bool> focusOn) {
    std::vector<std::string> result;
    const std::string banner =
        std::string("Banners never enter Clipmoor's window recording, but they can ") +
        "cover the app while Clipmoor moves the pointer during a take: ask the user to turn on Do Not " +
        "Disturb.";
    // An unknown state gets a note of its own instead of counting as off; only a known "on" adds
    // none.
    if (!focusOn)
        result.push_back("notifications: could not tell whether Do Not Disturb is on. " + banner);
    else if (!*focusOn)
        result.push_back("notifications: Do Not Disturb is off. " + banner);
    if (iconsShown) {
        result.emplace_back(
            "desktop: the file manager shows icons on the desktop. Window takes never show them; screen "
            "recordings the user makes for import_video do, so suggest hiding them first.");
    }
    return result;
}

}  // namespace clipmoor::MacEnvironment
