/*
 * Finds out what the desktop session lacks for driving and filming apps, and mends the one lack it
 * can: a switched-off accessibility setting. Each question goes through a table of probe
 * functions, which liveProbes fills with the real environment, X display and accessibility bus.
 * The accessibility step is shared by the gap list, the grant check and the request, so even a
 * plain question may change the setting and wait.
 */
#include <cstdlib>
#include <string_view>

#include "DemoCore/time/Clock.h"
#include "MacDriver/AccessibilityBus.h"
#include "MacDriver/MacPermissions.h"

namespace clipmoor {

// Returns the first accessibility gap, or nothing once the bus reports itself enabled. An
// unreadable setting counts as off, so it leads to the switch-on too.
std::optional<DesktopGap> DesktopPermissions::accessibilityGap() {
    if (!probes_.busAnswers())
        return DesktopGap::noAccessibilityBus;
    if (probes_.busEnabled().value_or(false))
        return std::nullopt;
    // IsEnabled is a desktop setting, not a grant: switch it on and wait until the bus reports it,
    // since apps look at it when they start.
    probes_.enable();
    for (int check = 0; check < enabledChecks; ++check) {
        if (probes_.busEnabled().value_or(false)) {
            // Counts only the switch-ons that the bus confirmed, not the attempts that ran out of
            // checks.
            ++switchOns_;
            return std::nullopt;
        }
        probes_.pause(enabledPause);
    }
    return DesktopGap::accessibilityOff;
}

std::vector<DesktopGap> DesktopPermissions::gaps() {
    // Wayland is reported alone: no other probe is asked, and accessibility is not switched on
    // there.
    if (probes_.wayland())
        return {DesktopGap::wayland};
    std::vector<DesktopGap> found;
    if (!probes_.display())
        found.push_back(DesktopGap::noDisplay);
    if (std::optional<DesktopGap> gap = accessibilityGap())
        found.push_back(*gap);
    // The extension probes need an X display. noDisplay is pushed before any other gap, so looking
    // at the front is enough; an accessibility gap in front does not stop these checks.
    if (found.empty() || found.front() != DesktopGap::noDisplay) {
        if (!probes_.xtest())
            found.push_back(DesktopGap::noXTest);
        if (!probes_.composite())
            found.push_back(DesktopGap::noComposite);
    }
    return found;
}

bool DesktopPermissions::accessibilityGranted() {
    // Asked first, so that a session that cannot be driven anyway does not get its accessibility
    // setting changed.
    if (probes_.wayland() || !probes_.display())
        return false;
    return !accessibilityGap() && probes_.xtest();
}

bool DesktopPermissions::screenRecordingGranted() {
    return !probes_.wayland() && probes_.composite();
}

void DesktopPermissions::request() {
    // Called for its side effect, the switch-on; the gap it returns is dropped, and a later gaps()
    // finds it again.
    if (!probes_.wayland())
        accessibilityGap();
}

DesktopPermissions::Probes DesktopPermissions::liveProbes() {
    Probes probes;
    probes.wayland = [] {
        // An X session started from a Wayland one (Xvfb, a nested server) says x11 here.
        const char* type = std::getenv("XDG_SESSION_TYPE");
        if (type && std::string_view(type) == "wayland")
            return true;
        const char* wayland = std::getenv("WAYLAND_DISPLAY");
        const char* display = std::getenv("DISPLAY");
        // Reached when the session type is unset or something else. A Wayland socket name counts
        // only without an X display: WAYLAND_DISPLAY=wayland-0 with DISPLAY=:0 is not taken as
        // Wayland.
        return wayland && *wayland && !(display && *display);
    };
    probes.display = [] { return displayOpens(); };
    probes.busAnswers = [] { return AccessibilityBus::address().has_value(); };
    probes.busEnabled = [] { return AccessibilityBus::isEnabled(); };
    probes.xtest = [] { return displayHasExtension("XTEST"); };
    probes.composite = [] { return displayHasExtension("Composite"); };
    probes.enable = [] { AccessibilityBus::enable(); };
    probes.pause = [](std::chrono::milliseconds duration) {
        static const SystemClock clock;
        clock.sleep(duration);
    };
    return probes;
}

}  // namespace clipmoor
