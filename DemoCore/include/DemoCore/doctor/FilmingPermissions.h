#pragma once
// The two permissions filming a desktop app needs (reading its interface and sending it input;
// capturing its window) as a seam: what keeps them from being granted, and the interface that reads
// them without prompting. The desktop's own reading (DesktopPermissions) sits in MacDriver; the app's
// services that only ask whether they are granted need nothing more than this header.

#include <cstdint>
#include <string>
#include <vector>

namespace clipmoor {

// What keeps a desktop from being filmed that Clipmoor cannot fix itself.
enum class DesktopGap {
    wayland,             // a Wayland session: its apps take no X input and show no X windows
    noDisplay,           // no X display answers (DISPLAY unset, or its server gone)
    noAccessibilityBus,  // the accessibility bus (at-spi2-core) does not answer on the session bus
    accessibilityOff,    // the bus answers but keeps IsEnabled off when asked to switch it on
    noXTest,             // the X server runs without the XTEST extension (no input)
    noComposite,         // the X server runs without the Composite extension (no window pictures)
};

// "accessibility" or "screen_recording": the permission a gap takes away (a missing display both).
std::vector<std::string> permissionsLost(DesktopGap gap);
// The stable name of a gap in error details: "wayland", "display", "accessibility_bus", ...
std::string gapName(DesktopGap gap);
// One sentence saying what the gap is and what it stops.
std::string gapText(DesktopGap gap);

class MacPermissions {
  public:
    virtual ~MacPermissions() = default;
    virtual bool accessibilityGranted() = 0;
    virtual bool screenRecordingGranted() = 0;
    // Asks the system for both where it can; does not wait for the user. Nothing to ask by default.
    virtual void request() {}
    // What keeps either permission from being granted, in the order the user should mend them. By
    // default the two flags: a missing accessibility reads as no accessibility bus, a missing screen
    // recording as no Composite.
    virtual std::vector<DesktopGap> gaps();
    // How often this object has switched the desktop's accessibility on. Apps started before a
    // switch expose no interface until they restart.
    virtual std::uint64_t switchOns() const { return 0; }

    // One sentence per gap; empty when both are granted.
    std::vector<std::string> missingPermissionTexts();
};

}  // namespace clipmoor
