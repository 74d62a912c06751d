// Tray items on a real session bus: the fixture app's tray item, listed by the test tray watcher,
// read, pressed, and its panel (the fixture's window) opened.

#include <gtest/gtest.h>

#include "DemoCore/errors/ToolError.h"
#include "DemoCore/process/ChildProcess.h"
#include "DemoCore/time/Clock.h"
#include "MacDriver/MenuBarPanel.h"
#include "MacDriver/StatusItems.h"
#include "TestSupport/BuildPaths.h"
#include "TestSupport/Eventually.h"
#include "X11Desktop/DesktopConnection.h"

namespace clipmoor {
namespace {

using namespace std::chrono_literals;
using testing::eventually;

// Drives the tray item code against live processes: a Python watcher script, the fixture app on
// the xcb platform, and an X11 connection that looks for its windows. The watcher has to answer
// before the fixture starts, and the fixture's item has to be listed before its panel is reopened,
// so the tests poll for each condition in that order. The child processes are held by locals,
// which keep them for the length of a test.
std::unique_ptr<ChildProcess> startWatcher() {
    return ChildProcess::spawn("/usr/bin/python3",
                               {std::string(CLIPMOOR_SOURCE_DIR) + "/tests/x11/tray-watcher.py"}, {});
}

std::unique_ptr<ChildProcess> startStatusFixture(std::vector<std::string> arguments) {
    return ChildProcess::spawn(CLIPMOOR_FIXTURE_APP, arguments, {{"QT_QPA_PLATFORM", "xcb"}});
}

// Connects afresh on every call, so a poll sees the windows as they are now. A window counts only
// if it belongs to the process, is viewable and has a width above 0.
bool hasViewableWindow(std::int32_t pid) {
    auto desktop = connectX11();
    for (const DesktopWindow& window : desktop->clientWindows())
        if (window.pid == pid && window.viewable && window.frame.width > 0)
            return true;
    return false;
}

TEST(StatusItemsX11, WithoutAWatcherTheReasonIsTold) {
    auto items = makeSessionStatusItems();
    const StatusItemScan scan = items->itemsOf(getpid());
    EXPECT_TRUE(scan.items.empty());
    ASSERT_TRUE(scan.unavailable);
    EXPECT_NE(scan.unavailable->find("org.kde.StatusNotifierWatcher"), std::string::npos);
}

TEST(StatusItemsX11, PressingTheFixturesItemOpensItsPanel) {
    auto watcher = startWatcher();
    auto items = makeSessionStatusItems();
    // The script may not be ready when spawn returns, so this waits for a scan that gives no
    // reason for being unavailable. Only that field is read, so pid 0 will do.
    ASSERT_TRUE(eventually([&] { return !items->itemsOf(0).unavailable; }));
    auto fixture = startStatusFixture({"--tray", "--menu-only"});
    const std::int32_t pid = fixture->pid();
    StatusItemScan scan;
    // The predicate stores each scan, so the one that ended the wait is the one checked below.
    ASSERT_TRUE(eventually([&] { return !(scan = items->itemsOf(pid)).items.empty(); }, 20s));
    ASSERT_EQ(scan.items.size(), 1u);
    const StatusItem& item = scan.items[0];
    EXPECT_EQ(item.tooltipTitle, "Clipmoor Fixture");
    EXPECT_TRUE(item.hasMenu());
    EXPECT_TRUE(MenuBarItem::displayName(item));
    // Another process's items (even a sibling's) are not the fixture's.
    EXPECT_TRUE(items->itemsOf(watcher->pid()).items.empty());
    EXPECT_FALSE(hasViewableWindow(pid));

    SystemClock clock;
    // The label differs from the tooltip title above only in case, so finding the item by that
    // title takes a match that ignores case.
    MenuBarPanel::reopen(MenuBarItem{"clipmoor FIXTURE"},
                         MenuBarPanel::Hooks{"clipmoor-fixture", pid, *items,
                                             [pid] { return hasViewableWindow(pid); }, nullptr, clock},
                         MenuBarPanel::launchAttempts);
    EXPECT_TRUE(hasViewableWindow(pid));
}

TEST(StatusItemsX11, ALabelNoItemHasIsRefusedWithTheItemsThatExist) {
    auto watcher = startWatcher();
    auto items = makeSessionStatusItems();
    ASSERT_TRUE(eventually([&] { return !items->itemsOf(0).unavailable; }));
    auto fixture = startStatusFixture({"--tray", "--menu-only"});
    const std::int32_t pid = fixture->pid();
    ASSERT_TRUE(eventually([&] { return !items->itemsOf(pid).items.empty(); }, 20s));
    SystemClock clock;
    try {
        MenuBarPanel::reopen(
            MenuBarItem{"Weather"},
            MenuBarPanel::Hooks{"clipmoor-fixture", pid, *items, [] { return false; }, nullptr, clock}, 1);
        FAIL();
    } catch (const ToolError& error) {
        EXPECT_EQ(error.code, "mac_no_status_item");
        // With position 0, rfind can match only at the start, so a result of 0 means the hint
        // begins with this text; what follows it is left open.
        EXPECT_EQ(error.hint.rfind("clipmoor-fixture shows no menu bar item named \"Weather\" (found 1).", 0),
                  0u);
        EXPECT_EQ(error.details->get("menu_bar_items")->asArray()->size(), 1u);
    }
}

}  // namespace
}  // namespace clipmoor
