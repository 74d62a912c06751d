#include "X11Desktop/XErrors.h"

#include <mutex>

namespace clipmoor::x11 {

namespace {
thread_local ErrorTrap* innermostTrap = nullptr;

int onIOError(Display*) {
    // Returning hands over to the display's exit handler, which marks the connection lost.
    return 0;
}

void onIOErrorExit(Display*, void* lost) {
    static_cast<std::atomic<bool>*>(lost)->store(true);
}
}  // namespace

int onProtocolError(Display* display, XErrorEvent* event) {
    for (ErrorTrap* trap = innermostTrap; trap; trap = trap->outer_) {
        if (trap->display_ != display || event->serial < trap->firstSerial_)
            continue;
        if (trap->code_ == 0) {
            trap->code_ = event->error_code;
            trap->request_ = event->request_code;
            trap->minor_ = event->minor_code;
        }
        break;
    }
    // Errors nobody waits for (the late answer to a request whose window had gone) are dropped.
    return 0;
}

void guardDisplay(Display* display, std::atomic<bool>* lost) {
    static std::once_flag once;
    std::call_once(once, [] {
        XSetErrorHandler(onProtocolError);
        XSetIOErrorHandler(onIOError);
    });
    XSetIOErrorExitHandler(display, onIOErrorExit, lost);
}

ErrorTrap::ErrorTrap(Display* display)
    : display_(display), firstSerial_(NextRequest(display)), outer_(innermostTrap) {
    innermostTrap = this;
}

ErrorTrap::~ErrorTrap() {
    innermostTrap = outer_;
}

std::string ErrorTrap::describe() const {
    char text[128] = {};
    XGetErrorText(display_, code_, text, sizeof text);
    return std::string(text) + " (request " + std::to_string(request_) + "." + std::to_string(minor_) + ")";
}

}  // namespace clipmoor::x11
