#pragma once
// Opening the panel a tray item shows, and opening it again whenever it has closed: at launch (80
// attempts), before every snapshot and before every activation (8 attempts). The panel counts as open
// whenever the app has a window with a readable frame.

#include <cstdint>
#include <functional>
#include <string>

#include "DemoCore/time/Clock.h"
#include "MacDriver/MenuBarItem.h"
#include "MacDriver/StatusItems.h"

namespace clipmoor::MenuBarPanel {

inline constexpr int launchAttempts = 80;
inline constexpr int refreshAttempts = 8;

struct Hooks {
    std::string name;  // the app's name, used in every message
    std::int32_t pid = 0;
    StatusItems& items;
    // The app has a window (the panel) whose frame can be read.
    std::function<bool()> panelOpen;
    // Sends Escape to the app, to close a menu the item opened.
    std::function<void()> sendEscape;
    const Clock& clock;
};

// Returns once the panel is open. Throws ToolError "mac_no_status_item" when no item matches after
// every attempt (0.25 s apart), "mac_status_item_menu" when the pressed item opened a menu, and
// "mac_no_window" when nothing appeared within 5 s of the press. A found item is pressed once.
void reopen(const MenuBarItem& item, const Hooks& hooks, int attempts);

}  // namespace clipmoor::MenuBarPanel
