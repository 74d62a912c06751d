#pragma once
// A running desktop app as the desktop driver drives it: its window, its screen and the input it
// takes, in window-relative points. The live one joins the desktop target, its element actions and
// its tray panel; tests put a scripted one in its place.
//
// Threads: one driver operation at a time; bringToFront may also run on a recorder's thread.

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "DemoCore/documents/ScreenSnapshot.h"
#include "DemoCore/geometry/Geometry.h"

namespace clipmoor {

class DesktopApp {
  public:
    virtual ~DesktopApp() = default;

    virtual std::int32_t pid() const = 0;
    virtual std::string name() const = 0;
    virtual std::optional<std::string> bundleId() const = 0;

    // The window (or tray panel) in screen points; none when it has none or it cannot be read.
    virtual std::optional<Rect> windowFrame() = 0;
    // Never fails; callers read windowFrame() again to learn what the app accepted.
    virtual void setWindowSize(Size size) noexcept = 0;
    // Reopens a closed tray panel, raises the window and gives it the focus; never fails.
    virtual void bringToFront() noexcept = 0;
    virtual ScreenState snapshot(std::int64_t depth) = 0;
    // Quits the app and waits until it is gone (about 4 s at most); never fails. A copy that was
    // running before the launch is left running.
    virtual void terminate() noexcept = 0;
    // Whether the app shows its interface on the accessibility bus (waiting a moment for it to
    // register). An app started before the desktop's accessibility was on does not until it
    // restarts, and then observe lists nothing of its window.
    virtual bool exposesInterface() { return true; }
    // Whether the launch handed over to a copy of the app that was already running (a
    // single-instance app), which is the user's and not Clipmoor's to restart.
    virtual bool wasRunningBefore() const { return false; }

    // "ax_press" or "click"; an old or unknown handle is "element_not_found".
    virtual std::string press(std::int64_t handle) = 0;
    virtual void click(Point point, bool restoringPointer) = 0;
    virtual void movePointer(Point point) noexcept = 0;
    virtual bool setValue(const std::string& value, std::int64_t handle) = 0;
    virtual void scroll(std::int32_t dx, std::int32_t dy, Point at, bool restoringPointer) = 0;
    virtual void drag(Point from, Point to, std::chrono::duration<double> duration,
                      bool restoringPointer) = 0;
    // Types into the app's focused window, pausing after each character.
    virtual void type(const std::string& text, std::chrono::duration<double> pause) = 0;
    // Parses a key text (an unknown key is "bad_request" before anything is sent), brings the app to
    // the front and sends the key with its modifiers.
    virtual void pressKey(const std::string& key) = 0;
};

struct DesktopLaunch {
    std::optional<std::string> appPath;
    std::optional<std::string> bundleId;
    std::vector<std::string> arguments;
    std::map<std::string, std::string> environment;
    // Tray mode: the item whose panel is filmed; its label absent for the app's first item.
    bool menuBar = false;
    std::optional<std::string> menuBarLabel;
};

// Starts the app and returns once its window (or tray panel) shows; throws the launch's ToolError.
using DesktopLauncher = std::function<std::shared_ptr<DesktopApp>(const DesktopLaunch&)>;

}  // namespace clipmoor
