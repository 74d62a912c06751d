#pragma once
// The two permissions filming a desktop app needs (reading its interface and sending it input;
// capturing its window), read without prompting, and what keeps them from being granted.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Identity/AppIdentity.h"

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

// The permissions as an X11 desktop grants them. Reading the interface needs the accessibility bus
// with IsEnabled on (apps export their interface only then), which Clipmoor switches on itself and
// waits for; sending input needs the XTEST extension; filming a window needs an X display with the
// Composite extension. A Wayland session grants neither.
class DesktopPermissions final : public MacPermissions {
  public:
    struct Probes {
        std::function<bool()> wayland;                    // the session is a Wayland one
        std::function<bool()> display;                    // the X display of DISPLAY opens
        std::function<bool()> busAnswers;                 // org.a11y.Bus.GetAddress answers
        std::function<std::optional<bool>()> busEnabled;  // org.a11y.Status.IsEnabled
        std::function<bool()> xtest;                      // the X display has XTEST
        std::function<bool()> composite;                  // the X display has Composite
        std::function<void()> enable;                     // sets IsEnabled
        std::function<void(std::chrono::milliseconds)> pause;
    };
    // The live probes of this session (environment, D-Bus, DISPLAY); enable sets the property over
    // D-Bus, pause sleeps on the system clock.
    static Probes liveProbes();
    // How long IsEnabled may take to read back on after Clipmoor sets it.
    static constexpr int enabledChecks = 30;
    static constexpr std::chrono::milliseconds enabledPause{100};

    explicit DesktopPermissions(Probes probes = liveProbes()) : probes_(std::move(probes)) {}
    bool accessibilityGranted() override;
    bool screenRecordingGranted() override;
    void request() override;
    std::vector<DesktopGap> gaps() override;
    std::uint64_t switchOns() const override { return switchOns_.load(); }

  private:
    // The bus answers and IsEnabled is on, switched on here when it was off.
    std::optional<DesktopGap> accessibilityGap();

    Probes probes_;
    std::atomic<std::uint64_t> switchOns_{0};
};

// Whether the X display of DISPLAY opens and has the extension.
bool displayHasExtension(const char* name);
// Whether the X display of DISPLAY opens.
bool displayOpens();

}  // namespace clipmoor
