// Choosing a tray item and opening its panel, over a scripted tray and a clock moved by sleeping.

#include <gtest/gtest.h>

#include <functional>

#include "DemoCore/errors/ToolError.h"
#include "DemoCoreTesting/ManualClock.h"
#include "MacDriver/MenuBarItem.h"
#include "MacDriver/MenuBarPanel.h"

namespace clipmoor {
namespace {

using namespace std::chrono_literals;
using testing::ManualClock;

// Only the title is required. The default menu path "/NO_DBUSMENU" stands for an item without a
// menu, which the panel tests below count on; pass another path, or nullopt, to vary that. The bus
// name and object path are the same for each item, so tests tell items apart by their texts.
StatusItem item(std::optional<std::string> title, std::optional<std::string> tooltip = std::nullopt,
                std::optional<std::string> id = std::nullopt,
                std::optional<std::string> menu = "/NO_DBUSMENU") {
    return StatusItem{":1.9",        "/StatusNotifierItem", std::move(title), std::move(tooltip),
                      std::move(id), std::move(menu)};
}

// Matching compares the whole label, ignoring case, with the title, tooltip or id, and yields an
// index into the list. No label takes index 0, and an empty list yields nothing even then.
TEST(MenuBarItem, MatchesCaseInsensitivelyButExactly) {
    const std::vector<StatusItem> items{item("Clock"), item(std::nullopt, "Weather Now", "weather-applet"),
                                        item("Éclair")};
    struct Case {
        std::optional<std::string> label;
        std::optional<std::size_t> expected;
    };
    // "Weather" fails because it is only part of "Weather Now", and " clock" because spaces are
    // not trimmed. "éclair" finds index 2, so case folding must reach beyond ASCII.
    for (const Case& c : std::vector<Case>{{std::nullopt, 0},
                                           {"clock", 0},
                                           {"WEATHER now", 1},
                                           {"Weather", std::nullopt},
                                           {" clock", std::nullopt},
                                           {"WEATHER-APPLET", 1},
                                           {"éclair", 2}}) {
        EXPECT_EQ(MenuBarItem{c.label}.match(items), c.expected) << c.label.value_or("(none)");
    }
    EXPECT_EQ(MenuBarItem{}.match({}), std::nullopt);
}

// The order is title, tooltip, id, and an empty string counts as absent. An item with no text at
// all becomes null in the list instead of being dropped, so the list keeps one entry per item.
TEST(MenuBarItem, DisplayNameIsTheFirstNonEmptyText) {
    EXPECT_EQ(MenuBarItem::displayName(item("", "Tip", "id")), "Tip");
    EXPECT_EQ(MenuBarItem::displayName(item(std::nullopt, std::nullopt, "id")), "id");
    EXPECT_EQ(MenuBarItem::displayNames({item("A"), item(std::nullopt, "", "")}).jsonString(),
              R"(["A",null])");
}

// Each scan returns the current `items`, so a test can change the tray between two attempts.
class ScriptedTray final : public StatusItems {
  public:
    StatusItemScan itemsOf(std::int32_t pid) override {
        ++scans;
        EXPECT_EQ(pid, 4242);
        return {items, unavailable};
    }
    bool activate(const StatusItem& pressedItem) override {
        // Recorded before the callback runs, so `onActivate` already sees this press.
        pressed.push_back(pressedItem);
        if (onActivate)
            onActivate();
        return true;
    }

    std::vector<StatusItem> items;
    std::optional<std::string> unavailable;
    std::vector<StatusItem> pressed;
    std::function<void()> onActivate;
    int scans = 0;
};

// The hooks capture `this` and read `open` at each check, so a clock or tray callback can open the
// panel in the middle of `reopen`. The pid 4242 must agree with the one `ScriptedTray` expects.
struct PanelFixture {
    ScriptedTray tray;
    ManualClock clock;
    bool open = false;
    int escapes = 0;

    void reopen(const MenuBarItem& item, int attempts) {
        MenuBarPanel::reopen(
            item,
            MenuBarPanel::Hooks{"Weather", 4242, tray, [this] { return open; }, [this] { ++escapes; }, clock},
            attempts);
    }
};

// If nothing is thrown, the test is marked failed and an empty error is returned. Exceptions other
// than ToolError pass through.
ToolError errorOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const ToolError& error) {
        return error;
    }
    ADD_FAILURE() << "no error";
    return {};
}

TEST(MenuBarPanel, AnOpenPanelIsLeftAlone) {
    PanelFixture f;
    f.open = true;
    f.tray.items = {item("Weather")};
    f.reopen({}, 8);
    EXPECT_TRUE(f.tray.pressed.empty());
    // Zero scans shows that the panel check comes before the tray is read.
    EXPECT_EQ(f.tray.scans, 0);
}

TEST(MenuBarPanel, PressesTheMatchingItemOnceAndWaitsForThePanel) {
    PanelFixture f;
    f.tray.items = {item("Clock"), item("Weather")};
    int checks = 0;
    f.clock.onSleep = [&](std::chrono::duration<double>) {
        // Sleeps count only once the press is recorded. The panel opens in the third, and 3 × 250
        // ms gives the 750 ms expected below.
        if (!f.tray.pressed.empty() && ++checks == 3)
            f.open = true;
    };
    f.reopen({"weather"}, 80);
    ASSERT_EQ(f.tray.pressed.size(), 1u);
    EXPECT_EQ(f.tray.pressed[0].title, "Weather");
    EXPECT_EQ(f.clock.slept(), 750ms);
}

TEST(MenuBarPanel, AnItemThatAppearsLateIsFoundOnALaterAttempt) {
    PanelFixture f;
    f.clock.onSleep = [&](std::chrono::duration<double>) {
        if (f.clock.slept() >= 1s)
            f.tray.items = {item("Weather")};
    };
    // Opening on the press itself leaves only the search for the item to take time.
    f.tray.onActivate = [&] { f.open = true; };
    f.reopen({}, 80);
    EXPECT_EQ(f.tray.pressed.size(), 1u);
}

TEST(MenuBarPanel, FailuresAfterThePress) {
    struct Case {
        std::optional<std::string> menu;
        std::string code;
        std::string message;
        int escapes;
    };
    // Only a real menu path gives the menu error and one call of the escape hook; "/NO_DBUSMENU"
    // and a missing path both count as no menu.
    for (const Case& c : std::vector<Case>{
             {"/MenuBar", "mac_status_item_menu",
              "Weather's menu bar item opens a menu, not a panel or popover. Menus cannot be filmed as a "
              "window yet.",
              1},
             {"/NO_DBUSMENU", "mac_no_window",
              "Pressed Weather's menu bar item but no panel or popover appeared within 5 s.", 0},
             {std::nullopt, "mac_no_window",
              "Pressed Weather's menu bar item but no panel or popover appeared within 5 s.", 0}}) {
        PanelFixture f;
        f.tray.items = {item("Weather", std::nullopt, std::nullopt, c.menu)};
        // The 80 attempts do not stretch the wait after a press, which ends at 5 s.
        const ToolError error = errorOf([&] { f.reopen({}, 80); });
        EXPECT_EQ(error.code, c.code);
        EXPECT_EQ(error.hint, c.message);
        EXPECT_EQ(f.escapes, c.escapes);
        // The full 5 s wait, and no second press.
        EXPECT_EQ(f.clock.slept(), 5s);
        EXPECT_EQ(f.tray.pressed.size(), 1u);
    }
}

TEST(MenuBarPanel, NoMatchingItemListsWhatIsThere) {
    PanelFixture f;
    f.tray.items = {item("Clock"), item(std::nullopt)};
    const ToolError error = errorOf([&] { f.reopen({"Weather"}, 8); });
    EXPECT_EQ(error.code, "mac_no_status_item");
    EXPECT_EQ(error.hint, "Weather shows no menu bar item named \"Weather\" (found 2).");
    EXPECT_EQ(error.details->jsonString(), R"({"menu_bar_items":["Clock",null]})");
    // Eight attempts have seven pauses between them, 1.75 s in all: there is no sleep after the
    // last.
    EXPECT_EQ(f.clock.slept(), 7 * 250ms);
    // One scan more than the eight attempts.
    EXPECT_EQ(f.tray.scans, 9);
    EXPECT_TRUE(f.tray.pressed.empty());
}

TEST(MenuBarPanel, ADesktopWithoutTraySaysWhy) {
    PanelFixture f;
    f.tray.unavailable = "No tray watcher runs.";
    // Even with zero attempts the tray is scanned, since its reason ends up in the message, but no
    // time passes.
    const ToolError error = errorOf([&] { f.reopen({}, 0); });
    EXPECT_EQ(error.hint, "Weather shows no menu bar item (found 0). No tray watcher runs.");
    EXPECT_EQ(error.details->jsonString(), R"({"menu_bar_items":[]})");
    EXPECT_EQ(f.clock.slept(), 0s);
}

}  // namespace
}  // namespace clipmoor
