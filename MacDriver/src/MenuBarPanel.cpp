/*
 * Presses an app's menu bar item to bring its panel back and waits until the panel is there. It
 * returns at once if the panel is already open. Otherwise it scans for the item, retrying while
 * the item is missing, activates it and polls the panel through the hooks. Failures end in a
 * ToolError that tells a missing item, a menu and a panel that did not appear apart.
 */
#include "MacDriver/MenuBarPanel.h"

#include <algorithm>
#include <chrono>

#include "DemoCore/errors/ToolError.h"

namespace clipmoor::MenuBarPanel {

namespace {

using namespace std::chrono_literals;

constexpr auto attemptPause = 250ms;
constexpr auto panelCheckPause = 250ms;
// 20 checks, 250 ms apart, make the 5 s named in the error message below.
constexpr int panelChecks = 20;

// Scans once more, so the count and names in the error show the items present at the moment of
// giving up.
[[noreturn]] void throwNoItem(const MenuBarItem& item, const Hooks& hooks) {
    const StatusItemScan scan = hooks.items.itemsOf(hooks.pid);
    std::string message = hooks.name + " shows no menu bar item ";
    if (item.label)
        message += "named \"" + *item.label + "\" ";
    message += "(found " + std::to_string(scan.items.size()) + ").";
    if (scan.unavailable)
        message += " " + *scan.unavailable;
    throw ToolError("mac_no_status_item", message,
                    JSONValue::object({{"menu_bar_items", MenuBarItem::displayNames(scan.items)}}));
}

}  // namespace

// The attempts cover only the search for the item. Once it is pressed, the call ends in a return
// or an error, since a second press could close a panel that is just opening.
void reopen(const MenuBarItem& item, const Hooks& hooks, int attempts) {
    if (hooks.panelOpen())
        return;
    attempts = std::max(1, attempts);
    for (int attempt = 0; attempt < attempts; ++attempt) {
        if (attempt > 0)
            hooks.clock.sleep(attemptPause);
        const StatusItemScan scan = hooks.items.itemsOf(hooks.pid);
        const std::optional<std::size_t> found = item.match(scan.items);
        if (!found)
            continue;
        const StatusItem& pressed = scan.items[*found];
        // A tray item has no frame on screen to click instead, so a failed activation only waits.
        hooks.items.activate(pressed);
        for (int check = 0; check < panelChecks; ++check) {
            hooks.clock.sleep(panelCheckPause);
            if (hooks.panelOpen())
                return;
        }
        // Only after the full wait: a slow panel never counts as a menu.
        if (pressed.hasMenu()) {
            // Dismisses the menu that the press left open, if the caller supplied a way to send
            // the key.
            if (hooks.sendEscape)
                hooks.sendEscape();
            throw ToolError("mac_status_item_menu",
                            hooks.name +
                                "'s menu bar item opens a menu, not a panel or popover. Menus cannot be "
                                "filmed as a window yet.");
        }
        throw ToolError("mac_no_window", "Pressed " + hooks.name +
                                             "'s menu bar item but no panel or popover appeared within 5 s.");
    }
    throwNoItem(item, hooks);
}

}  // namespace clipmoor::MenuBarPanel
