#pragma once
// For every module that talks Xlib itself (this one, the desktop driver's input). Xlib reports protocol
// errors to one process-wide handler whose default prints and exits, and a lost connection to handlers whose
// default exits. These replacements never end the process: a protocol error is kept by the innermost
// ErrorTrap of the calling thread, and a lost connection marks its connection lost, for the caller to turn
// into a DesktopError.

#include <X11/Xlib.h>

#include <atomic>
#include <string>

namespace clipmoor::x11 {

// Installs the process-wide handlers (once) and this display's exit handler, which sets `lost`; and
// makes sure of the connection that keeps Xlib's shared state (XlibThreads.h). Call it right after
// XOpenDisplay, before any extension is set up on the display.
void guardDisplay(Display* display, std::atomic<bool>* lost);

// Catches the protocol errors of the requests this thread makes on `display` while it lives. An
// error of an earlier request that arrives meanwhile is not its own and is dropped.
class ErrorTrap {
  public:
    explicit ErrorTrap(Display* display);
    ~ErrorTrap();
    ErrorTrap(const ErrorTrap&) = delete;
    ErrorTrap& operator=(const ErrorTrap&) = delete;

    bool failed() const { return code_ != 0; }
    unsigned char code() const { return code_; }
    // The first error's name and request, for messages.
    std::string describe() const;

  private:
    friend int onProtocolError(Display*, XErrorEvent*);

    Display* display_;
    unsigned long firstSerial_;
    ErrorTrap* outer_;
    unsigned char code_ = 0;
    unsigned char request_ = 0;
    unsigned char minor_ = 0;
};

}  // namespace clipmoor::x11
