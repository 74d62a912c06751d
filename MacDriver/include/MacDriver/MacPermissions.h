#pragma once
// The two permissions filming a desktop app needs, as an X11 desktop grants them (the seam itself,
// `MacPermissions` with `DesktopGap`, is DemoCore's).

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "DemoCore/doctor/FilmingPermissions.h"
#include "Identity/AppIdentity.h"

namespace clipmoor {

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
