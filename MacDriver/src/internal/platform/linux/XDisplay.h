#pragma once
// One short-lived Xlib connection per operation, so that no connection is shared between the
// threads the driver's calls arrive on. Protocol errors go to the desktop layer's handlers, which
// never end the process.

#include <X11/Xlib.h>

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace clipmoor::linux_desktop {

class XDisplay {
  public:
    // Throws ToolError driver when the display cannot be opened.
    XDisplay();
    ~XDisplay();
    XDisplay(const XDisplay&) = delete;
    XDisplay& operator=(const XDisplay&) = delete;

    Display* get() const { return display_; }
    Window root() const { return DefaultRootWindow(display_); }
    Atom atom(const char* name) const { return XInternAtom(display_, name, False); }
    bool lost() const { return lost_.load(); }

    // The values of a 32-bit property of that type (at most `limit`); none when it is unset.
    std::vector<unsigned long> values(Window window, const char* property, Atom type, long limit) const;
    // The first CARDINAL or WINDOW value of a 32-bit property.
    std::optional<unsigned long> cardinal(Window window, const char* property, Atom type) const;
    // The pointer in root coordinates, when it is on this screen.
    std::optional<std::pair<int, int>> pointer() const;

  private:
    Display* display_ = nullptr;
    std::atomic<bool> lost_{false};
};

}  // namespace clipmoor::linux_desktop
