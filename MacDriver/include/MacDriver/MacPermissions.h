#pragma once
// The two permissions filming a desktop app needs (reading its interface and sending it input;
// capturing its window), read without prompting, and the guidance given when one is missing.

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

// The guess until the desktop driver reads the real permissions: an X11 session (XDG_SESSION_TYPE
// "x11", or no session type and a DISPLAY) lets any client read input and capture the screen, so both
// count as granted there and as not granted anywhere else.
class X11SessionPermissions final : public MacPermissions {
  public:
    explicit X11SessionPermissions(const EnvironmentMap& environment);
    bool accessibilityGranted() override { return x11_; }
    bool screenRecordingGranted() override { return x11_; }

  private:
    bool x11_ = false;
};

}  // namespace clipmoor
