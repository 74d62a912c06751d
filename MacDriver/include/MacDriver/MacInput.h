#pragma once
// Synthetic mouse and keyboard input for the desktop app under test, as a person would give it: the
// real pointer moves, clicks, drags and scrolls; keys go to the focused window. Points are root-window
// pixels. Every operation fails (ToolError driver, naming what is missing) when, at that call, the X
// display does not open or lacks XTEST: input that cannot be sent is never reported as sent. Keys
// also fail when the target app does not hold the keyboard focus, since X delivers keys to whichever
// window has it.

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "DemoCore/errors/ToolError.h"
#include "DemoCore/geometry/Geometry.h"
#include "DemoCore/time/Clock.h"
#include "MacDriver/InputPlans.h"
#include "MacDriver/MacKeys.h"

namespace clipmoor {

// The app keys are meant for: its process (windows of its descendants count too) and its name.
struct KeyTarget {
    std::int32_t pid = 0;
    std::string name;
};

class MacInput {
  public:
    virtual ~MacInput() = default;

    // Glides the pointer along a PointerPath at about 120 events a second; nothing within 2 pixels.
    virtual void movePointer(Point to) = 0;
    // Left button down and up at the point. With restoringPointer the pointer goes back afterwards.
    virtual void click(Point at, bool restoringPointer) = 0;
    virtual void drag(Point from, Point to, double seconds, bool restoringPointer) = 0;
    virtual void scroll(std::int32_t dx, std::int32_t dy, Point at, bool restoringPointer) = 0;
    // Types the text character by character (grapheme clusters), sleeping `pause` after each.
    // Throws ToolError driver "<name> does not have the keyboard focus." before sending anything
    // when no window of the target has the focus.
    virtual void type(std::string_view text, const KeyTarget& target,
                      std::chrono::duration<double> pause) = 0;
    // Presses and releases the key with its modifiers held. Same focus rule as type.
    virtual void postKey(const MacKeys::Shortcut& key, const KeyTarget& target) = 0;
};

// The error keys give when the target does not hold the focus.
ToolError keyFocusError(const KeyTarget& target);

// Input through the XTest extension on the default display (DISPLAY), opened and checked on each
// call, so a display that comes or goes later is seen.
std::shared_ptr<MacInput> makeX11Input(const Clock& clock);
// Input for a build or session without a desktop: every operation fails with a driver error.
std::shared_ptr<MacInput> makeNullInput();

}  // namespace clipmoor
