#pragma once
// The one error of the desktop layer. A window that vanished, a display that went away or a
// request the server refused all end up here, on the thread that made the call, instead of in
// Xlib's default handlers, which end the process.

#include <stdexcept>
#include <string>

namespace clipmoor {

class DesktopError : public std::runtime_error {
  public:
    enum class Kind {
        windowGone,   // the window was destroyed or unmapped
        displayGone,  // the connection to the display is lost; the connection stays unusable
        noDisplay,    // no display could be opened
        unsupported,  // the display lacks an extension or pixel format this layer needs
        failed,       // the server refused a request
    };

    DesktopError(Kind kind, const std::string& message) : std::runtime_error(message), kind_(kind) {}
    Kind kind() const { return kind_; }

  private:
    Kind kind_;
};

}  // namespace clipmoor
