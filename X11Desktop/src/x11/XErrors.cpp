#include "X11Desktop/XErrors.h"

#include <X11/extensions/XShm.h>
#include <X11/extensions/Xge.h>

#include <mutex>

#include "X11Desktop/XlibThreads.h"

namespace clipmoor::x11 {

int onProtocolError(Display* display, XErrorEvent* event);

namespace {
thread_local ErrorTrap* innermostTrap = nullptr;

int onIOError(Display*) {
    // Returning hands over to the display's exit handler, which marks the connection lost.
    return 0;
}

void onIOErrorExit(Display*, void* lost) {
    static_cast<std::atomic<bool>*>(lost)->store(true);
}

void installHandlers() {
    static std::once_flag once;
    std::call_once(once, [] {
        XSetErrorHandler(onProtocolError);
        XSetIOErrorHandler(onIOError);
    });
}

// The connection that stays open (XlibThreads.h says why): opened on the first display that answers,
// never closed. Nothing is asked of it after it is set up, so a server that goes away leaves it idle.
std::mutex keeperLock;
Display* keeper = nullptr;
std::atomic<bool> keeperLost{false};

void keepSharedState(const char* displayName) {
    std::lock_guard lock(keeperLock);
    if (keeper)
        return;
    keeper = XOpenDisplay(displayName);
    if (!keeper)
        return;
    installHandlers();
    XSetIOErrorExitHandler(keeper, onIOErrorExit, &keeperLost);
    // Puts it on the generic-event list (whether or not the server has the extension), and makes the
    // process-wide lists that libXext creates on first use while no other thread can race to make them.
    int event = 0;
    int error = 0;
    XGEQueryExtension(keeper, &event, &error);
    XShmQueryExtension(keeper);
}
}  // namespace

void prepareForThreads() {
    XInitThreads();
    keepSharedState(nullptr);
}

bool displayAnswered() {
    std::lock_guard lock(keeperLock);
    return keeper != nullptr;
}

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
    installHandlers();
    XSetIOErrorExitHandler(display, onIOErrorExit, lost);
    keepSharedState(DisplayString(display));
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
