#pragma once
// The two permissions filming a desktop app needs (reading its interface and sending it input;
// capturing its window), read without prompting, and the guidance given when one is missing.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Identity/AppIdentity.h"

namespace clipmoor {

class MacPermissions {
  public:
    virtual ~MacPermissions() = default;
    virtual bool accessibilityGranted() = 0;
    virtual bool screenRecordingGranted() = 0;
    // Asks the system for both where it can; does not wait for the user. Nothing to ask by default.
    virtual void request() {}

    // One guidance sentence per missing permission, Accessibility first; empty when both are granted.
    std::vector<std::string> missingPermissionTexts();
};

// The permissions as an X11 desktop grants them. Reading the interface and sending input needs the
// accessibility bus to answer with IsEnabled on (apps export their interface only then) and the XTEST
// extension; filming a window needs an X display with the Composite extension (a Wayland-only session
// has none). request() turns IsEnabled on.
class DesktopPermissions final : public MacPermissions {
  public:
    struct Probes {
        std::function<bool()> busAnswers;                 // org.a11y.Bus.GetAddress answers
        std::function<std::optional<bool>()> busEnabled;  // org.a11y.Status.IsEnabled
        std::function<bool()> xtest;                      // the X display has XTEST
        std::function<bool()> composite;                  // the X display has Composite
        std::function<void()> enable;                     // sets IsEnabled
    };
    // The live probes of this session (D-Bus, DISPLAY); enable runs dbus-send through the process runner.
    static Probes liveProbes();

    explicit DesktopPermissions(Probes probes = liveProbes()) : probes_(std::move(probes)) {}
    bool accessibilityGranted() override;
    bool screenRecordingGranted() override;
    void request() override;

  private:
    Probes probes_;
};

// Whether the X display of DISPLAY opens and has the extension.
bool displayHasExtension(const char* name);

}  // namespace clipmoor
