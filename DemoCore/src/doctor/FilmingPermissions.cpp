/*
 * Turns a reason why the desktop cannot be filmed or driven into a sentence for the user, a list
 * of lost permissions or a short name. The three lookups are independent switches over the same
 * enum, so a new enumerator needs a case in all of them or it comes out empty. MacPermissions
 * builds its list of gaps from two permission queries and sends each gap through gapText to get
 * its messages.
 */
#include "DemoCore/doctor/FilmingPermissions.h"

namespace clipmoor {

std::string gapText(DesktopGap gap) {
    switch (gap) {
        case DesktopGap::wayland:
            return "This is a Wayland session: Clipmoor reads, drives and films the apps of an X11 session "
                   "only.";
        case DesktopGap::noDisplay:
            return "No X display answers (DISPLAY is unset, or its X server has gone), so there is no "
                   "window to film or drive.";
        case DesktopGap::noAccessibilityBus:
            return "The accessibility bus (at-spi2-core) does not answer on the session's D-Bus, so "
                   "Clipmoor cannot read the app's interface (needed to press buttons and read the UI).";
        case DesktopGap::accessibilityOff:
            return "The accessibility bus answers but kept accessibility off when Clipmoor switched it on, "
                   "so apps do not export their interface.";
        case DesktopGap::noXTest:
            return "The X server runs without the XTEST extension, so Clipmoor cannot send clicks or keys.";
        case DesktopGap::noComposite:
            return "The X server runs without the Composite extension, so Clipmoor cannot film the window.";
    }
    // Reached only by a value that matches no case; callers then get an empty string rather than
    // undefined behaviour.
    return {};
}

std::vector<std::string> permissionsLost(DesktopGap gap) {
    switch (gap) {
        // Without a display there is nothing to drive and nothing to film, so both permissions are
        // lost.
        case DesktopGap::wayland:
        case DesktopGap::noDisplay:
            return {"accessibility", "screen_recording"};
        case DesktopGap::noComposite:
            return {"screen_recording"};
        case DesktopGap::noAccessibilityBus:
        case DesktopGap::accessibilityOff:
        case DesktopGap::noXTest:
            return {"accessibility"};
    }
    return {};
}

std::string gapName(DesktopGap gap) {
    switch (gap) {
        case DesktopGap::wayland:
            return "wayland";
        case DesktopGap::noDisplay:
            return "display";
        case DesktopGap::noAccessibilityBus:
            return "accessibility_bus";
        case DesktopGap::accessibilityOff:
            return "accessibility_off";
        case DesktopGap::noXTest:
            return "xtest";
        case DesktopGap::noComposite:
            return "composite";
    }
    return {};
}

// Both permissions are queried on each call, so the list holds zero, one or two gaps,
// accessibility first. The chosen enumerators agree with permissionsLost: noAccessibilityBus maps
// back to "accessibility" and noComposite to "screen_recording".
std::vector<DesktopGap> MacPermissions::gaps() {
    std::vector<DesktopGap> found;
    if (!accessibilityGranted())
        found.push_back(DesktopGap::noAccessibilityBus);
    if (!screenRecordingGranted())
        found.push_back(DesktopGap::noComposite);
    return found;
}

std::vector<std::string> MacPermissions::missingPermissionTexts() {
    std::vector<std::string> texts;
    for (DesktopGap gap : gaps())
        texts.push_back(gapText(gap));
    return texts;
}

}  // namespace clipmoor
