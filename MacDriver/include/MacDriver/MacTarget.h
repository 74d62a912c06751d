#pragma once
// The running desktop app under test: started from an executable, a desktop entry or our own app
// bundle, found again through the windows that its process (or a descendant) shows, brought to the
// front, sized, and quit. An app whose started process hands over to another one (a single-instance
// app activated over D-Bus, a launcher whose child outlives it) is found by its window class
// instead, and the process that shows the window becomes the target's process. The element snapshot and the
// element actions sit on top of it (MacTargetElements); the menu-bar panel mode through the hooks of the
// launch request.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "DemoCore/errors/ToolError.h"
#include "DemoCore/geometry/Geometry.h"
#include "DemoCore/json/JSONValue.h"
#include "DemoCore/time/Clock.h"
#include "Identity/AppIdentity.h"
#include "MacDriver/MacInput.h"
#include "MacDriver/MacWindowControl.h"
#include "X11Desktop/DesktopConnection.h"

namespace clipmoor {

class ChildProcess;

// The desktop services a target works with; the real ones come from makeX11Desktop.
struct MacDesktop {
    DesktopConnector windows;                   // reads the windows (one connection per call)
    std::shared_ptr<MacWindowControl> control;  // activates, moves and sizes them
    std::shared_ptr<MacInput> input;
    const Clock* clock = nullptr;
    EnvironmentMap environment;  // this process's environment: inherited by the app, and the XDG folders
    // Starts the accessibility bus before the app, so that the app registers with it.
    std::function<void()> startAccessibility = [] {};
    // Minimises Clipmoor's own windows (on its main thread) so that they never cover the app.
    std::function<void()> hideOwnWindows = [] {};
    // The display names (or null) of the app's tray items, for the error of an app without a window.
    std::function<JSONValue::Array(std::int32_t pid)> menuBarItemNames = [](std::int32_t) {
        return JSONValue::Array{};
    };
};

struct MacLaunchRequest {
    std::optional<std::string> appPath;
    std::optional<std::string> bundleId;
    std::vector<std::string> arguments;
    std::map<std::string, std::string> environment;
    // Window mode waits for the first window; menu-bar mode opens its panel itself afterwards.
    bool waitForWindow = true;
    // Menu-bar mode: reopens the panel before the app is brought to the front (errors ignored there).
    std::function<void()> reopenPanel;
};

class MacTarget {
  public:
    // Throws mac_app_not_found, bad_request, launch_failed, mac_no_window, or the start failure.
    static std::shared_ptr<MacTarget> launch(const MacLaunchRequest& request, const MacDesktop& desktop);
    ~MacTarget();

    std::int32_t pid() const { return pid_; }
    const std::string& name() const { return name_; }
    const std::optional<std::string>& bundleId() const { return bundleId_; }
    MacInput& input() const { return *desktop_.input; }
    KeyTarget keyTarget() const { return KeyTarget{pid_, name_}; }

    // The app's main window: the active one among its normal windows, else the largest; a dialog
    // only when the app shows nothing else; none when it shows none (closed or minimised).
    std::optional<DesktopWindow> window() const;
    // The process that shows the main window (the one whose interface the accessibility bus holds):
    // the target's process or a descendant; the target's process without a window.
    std::int32_t windowPid() const;
    // Its own area in root coordinates.
    std::optional<Rect> windowFrame() const;
    // Keeps the origin at least 40 pixels from the screen's top left (80, 80 without a window).
    void setWindowSize(Size size);
    // Reopens the panel in menu-bar mode, activates and raises the window, and waits a moment for
    // the window manager to make it active. A dialog of the app that is active already stays so: it
    // is where the app takes input. Never fails.
    void bringToFront();
    // Puts the app's dialogs that stand beyond its main window over it, so that what is listed and
    // what is filmed agree: a larger one is first sized down to the window (as far as it lets
    // itself be, once per dialog), then each is centred on the window. Waits a moment for the window
    // manager. Nothing while the app shows only dialogs (one of them is the filmed window). Never fails.
    void placeDialogs();
    // The app's dialog over its main window: the topmost one that the window manager knows as
    // modal, else the one that has the focus. None while the app shows only dialogs (one of them is
    // the filmed window).
    std::optional<DesktopWindow> coveringDialog() const;
    // Where the app's popup windows (menus, popovers: windows no window manager handles) show, in
    // root coordinates, bottom to top. Never fails.
    std::vector<Rect> popupFrames() const;
    // Ends the app for sure: asks its windows to close, then SIGTERM (to its process group when we
    // started it), then SIGKILL, waiting a moment after each on the desktop's clock (3.5 s at most).
    // A copy that was running before this launch (see below) is left alone: it is the user's.
    void terminate();
    // Whether the launch handed over to a copy of the app that was already running (a single-instance
    // app opens its window in the running copy, and the started process ends).
    bool wasRunningBefore() const { return runningBefore_; }
    // Whether the app's process still runs.
    bool isRunning() const;

  private:
    MacTarget(const MacDesktop& desktop, std::int32_t pid, std::string name,
              std::optional<std::string> bundleId, std::unique_ptr<ChildProcess> process);
    void waitForWindow();
    // The app's windows worth filming, of its processes or (when none is) of its window classes.
    std::vector<DesktopWindow> ownWindows(DesktopConnection& connection) const;
    bool waitUntilGone(int checks);
    // Whether the window is one of the app's dialogs.
    bool isOwnDialog(WindowId window) const;

    MacDesktop desktop_;
    std::int32_t pid_;
    // The WM_CLASS names (lower case) that the app's windows may carry.
    std::vector<std::string> windowClasses_;
    // The started process handed over to another one, which is the target's process now.
    bool adopted_ = false;
    // When the started process started (clock ticks after boot); the adopted process started
    // before it.
    std::optional<std::uint64_t> startTime_;
    bool runningBefore_ = false;
    std::string name_;
    std::optional<std::string> bundleId_;
    std::unique_ptr<ChildProcess> process_;
    std::function<void()> reopenPanel_;
    // The dialogs already asked to fit the window: one that cannot shrink further is not asked again.
    mutable std::mutex fittedLock_;
    std::vector<WindowId> fitted_;
};

namespace MacTargetGeometry {
// Where a dialog that stands beyond the window goes: its own size, or the window's where it is larger
// (when `shrink`), centred on the window. Its own frame when it lies within the window.
Rect dialogPlace(const Rect& dialog, const Rect& window, bool shrink);
}  // namespace MacTargetGeometry

namespace MacTargetGeometry {
// Window origin plus the window-relative point. Throws bad_request "The point (x, y) is outside
// <name>'s window (W×H)." for a point off the window, which would reach another app.
Point screenPoint(const Rect& windowFrame, Point relative, const std::string& name);
}  // namespace MacTargetGeometry

// The environment an app starts with: the given variables over our own, the accessibility switch
// for Qt on, and when a locale is given (LANG) the inherited LC_ALL and LC_MESSAGES emptied so that
// they do not override it.
std::map<std::string, std::string> launchEnvironment(const std::map<std::string, std::string>& given);

// The real desktop: X11 windows and input of DISPLAY, the system clock, the process environment.
MacDesktop makeX11Desktop(const Clock& clock);

}  // namespace clipmoor
