#pragma once
// A desktop in memory for tests: windows with solid-colour pictures, monitors, the pointer, and a
// display that can be made to vanish. Connections made from it share its state, so a test can
// change the desktop while code under test holds its own connection on another thread.

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "X11Desktop/DesktopConnection.h"

namespace clipmoor {

class FakeDesktop {
  public:
    struct Window {
        DesktopWindow facts;
        bool managed = true;                // listed among the client windows
        std::uint32_t colour = 0xFF000000;  // 0xAARRGGBB, premultiplied
    };

    FakeDesktop();

    std::unique_ptr<DesktopConnection> connect() const;
    DesktopConnector connector() const;

    // Windows bottom to top.
    void setWindows(std::vector<Window> windows);
    // Changes one window by id; a picture change marks it changed.
    void updateWindow(WindowId id, const std::function<void(Window&)>& change);
    void setMonitors(std::vector<Monitor> monitors);
    void setCurrentDesktop(std::optional<std::uint32_t> desktop);
    void setPointer(std::optional<Point> pointer);
    // Every later call on every connection throws DesktopError displayGone.
    void loseDisplay();

  private:
    struct State;
    class Connection;
    std::shared_ptr<State> state_;
};

}  // namespace clipmoor
