#pragma once
// One connection to a desktop: its top-level windows with their window-manager facts, its
// monitors, the pointer, and the pictures of single windows. A connection belongs to one thread;
// a thread that needs the desktop opens its own (the capture thread, the pointer sampler).
//
// Every call throws DesktopError on failure (a vanished window, a lost display); none ends the
// process. Geometry is in pixels of the root window, origin top left: X11 has no backing scale, so
// points and pixels are the same.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "DemoCore/geometry/Geometry.h"
#include "X11Desktop/BGRAFrame.h"
#include "X11Desktop/DesktopError.h"

namespace clipmoor {

using WindowId = std::uint64_t;

// What the desktop knows of one top-level window.
struct DesktopWindow {
    // On all desktops (the value of a sticky window's desktop number).
    static constexpr std::uint32_t allDesktops = 0xFFFFFFFF;

    WindowId id = 0;
    std::optional<std::int32_t> pid;       // the owner's process, when the window tells it
    Rect frame;                            // the window's own area (no decorations), root coordinates
    bool viewable = false;                 // mapped, and every ancestor mapped
    bool hidden = false;                   // minimised (the window manager's hidden state)
    std::optional<std::uint32_t> desktop;  // its virtual desktop, when the window manager tells it
    bool overrideRedirect = false;         // a menu, tooltip or popup that no window manager handles
    // A dialog of another window (transient for one, or of a dialog type): never an app's main window.
    bool dialog = false;
    // It keeps the rest of its app from input (the window manager's modal state).
    bool modal = false;
    std::string title;
    // The class half of WM_CLASS ("Mousepad"), by which a desktop entry names its app's windows.
    std::string windowClass;

    bool operator==(const DesktopWindow&) const = default;
};

struct Monitor {
    std::string name;
    Rect frame;  // root coordinates
    bool primary = false;

    bool operator==(const Monitor&) const = default;
};

class DesktopConnection {
  public:
    virtual ~DesktopConnection() = default;

    // The window manager's client windows, bottom to top. Without a window manager: the root's
    // children that name their process, in stacking order.
    virtual std::vector<DesktopWindow> clientWindows() = 0;
    // Every window that can show on screen, bottom to top: managed clients (their own area, not the
    // frame around them) and unmanaged windows such as menus and popups.
    virtual std::vector<DesktopWindow> stackedWindows() = 0;
    // A number that grows whenever the top-level windows may have been created, destroyed, mapped,
    // unmapped, moved, resized or restacked: while it stays, stackedWindows gives the same answer.
    virtual std::uint64_t stackGeneration() = 0;
    virtual std::optional<std::uint32_t> currentDesktop() = 0;
    virtual std::optional<WindowId> activeWindow() = 0;
    // The usable area of the current desktop (without panels), when the window manager tells it.
    virtual std::optional<Rect> workArea() = 0;
    // The monitors, in the server's order; a display without monitor information is one monitor.
    virtual std::vector<Monitor> monitors() = 0;
    // The pointer in root coordinates; none when it is on another screen.
    virtual std::optional<Point> pointer() = 0;

    // The window's own picture at its current size, whatever covers it. Throws DesktopError
    // windowGone when the window is destroyed or not viewable. The connection keeps the picture
    // (and reuses its memory) until the next windowPicture of that window or its release.
    virtual const BGRAFrame& windowPicture(WindowId window) = 0;
    // Whether the window's picture may have changed since its last windowPicture (true before the
    // first one).
    virtual bool changedSincePicture(WindowId window) = 0;
    // Releases what windowPicture holds for every window not in `windows`.
    virtual void keepPicturesOf(const std::vector<WindowId>& windows) = 0;
};

// Opens connections, one per call: how a thread gets a desktop of its own.
using DesktopConnector = std::function<std::unique_ptr<DesktopConnection>()>;

// A connection to an X11 display (DISPLAY when the name is empty). Throws DesktopError noDisplay
// when it cannot be opened.
std::unique_ptr<DesktopConnection> connectX11(std::string_view displayName = {});

}  // namespace clipmoor
