// Launching the fixture app and driving it with synthetic input in a desktop session of its own;
// what the input did is read back through the app's accessibility interface.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "DemoCore/process/ChildProcess.h"
#include "DemoCore/process/Shell.h"
#include "MacDriver/Accessibility.h"
#include "MacDriver/AccessibilityBus.h"
#include "MacDriver/MacChecks.h"
#include "MacDriver/MacElementHandles.h"
#include "MacDriver/MacEnvironment.h"
#include "MacDriver/MacPermissions.h"
#include "MacDriver/MacScreenParser.h"
#include "MacDriver/MacTarget.h"
#include "MacDriver/MacWorkspace.h"
#include "TestSupport/BuildPaths.h"
#include "TestSupport/Eventually.h"
#include "TestSupport/TemporaryFolder.h"

namespace clipmoor {
namespace {

using testing::eventually;

// Launches the fixture through MacTarget, sends it clicks, keys, scrolls and drags through the
// target's input, and polls accessibility snapshots until the effect shows. Snapshots give frames
// relative to the window while input takes screen points, so DriveFixture converts between them
// with onScreen. The tests that do not use DriveFixture cover launching by path, desktop entry and
// id, resizing and quitting, and the permission and display checks.
const std::map<std::string, std::string> fixtureEnvironment = {{"QT_QPA_PLATFORM", "xcb"}};

// Returns a copy, so it can be called on a temporary snapshot and the result outlives that screen.
std::optional<UIElement> findElement(const ScreenState& screen, std::string_view role,
                                     std::string_view label) {
    for (const auto& element : screen.elements)
        if (element.role == role && element.label == label)
            return element;
    return std::nullopt;
}

class DriveFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        MacLaunchRequest launch;
        launch.appPath = CLIPMOOR_FIXTURE_APP;
        launch.environment = fixtureEnvironment;
        target = MacTarget::launch(launch, desktop);
        // The launch and the accessibility tree are separate: the app registers on the bus in its
        // own time, so its window is awaited here as well.
        ASSERT_TRUE(eventually([&] {
            app = AXApp::forPid(*accessibility, target->pid());
            window = app->window();
            return window && window->frame() && !window->frame()->isEmpty();
        }));
        // Key input is refused when the target lacks the keyboard focus, so the window is raised
        // before any test types.
        target->bringToFront();
    }
    void TearDown() override {
        // This runs even when the launch threw, and target is then still null.
        if (target)
            target->terminate();
    }

    ScreenState snapshot() { return handles.snapshot(*app, *window, 40); }
    // Where an element of the latest screen sits on the screen, from its window-relative frame.
    Point onScreen(const UIElement& element, double dx = 0) {
        // The window's position is read on every call, so a window that has moved since the
        // snapshot still gives the right point. There must be a window, as the optional is
        // dereferenced unchecked.
        const Rect frame = *target->windowFrame();
        const Point centre = element.frame.center();
        return MacTargetGeometry::screenPoint(frame, {centre.x + dx, centre.y}, target->name());
    }
    // Empty both when the element is not listed and when it is listed without a value.
    std::optional<std::string> valueOf(std::string_view role, std::string_view label) {
        const auto element = findElement(snapshot(), role, label);
        return element ? element->value : std::nullopt;
    }

    // Must stay above desktop, whose initializer uses it: members are built in the order they are
    // declared.
    SystemClock clock;
    MacDesktop desktop = makeX11Desktop(clock);
    std::shared_ptr<MacTarget> target;
    std::shared_ptr<AccessibilityBackend> accessibility = AccessibilityBackend::make();
    std::optional<AXApp> app;
    std::optional<AXElement> window;
    MacElementHandles handles;
};

TEST_F(DriveFixture, TypesTextOutsideTheKeymapAndKeysWithModifiers) {
    const auto name = findElement(snapshot(), "TextField", "Name");
    ASSERT_TRUE(name);
    // Clicking the field gives it the focus that the typing below relies on.
    target->input().click(onScreen(*name), true);
    // é is in the usual keymap only on some layouts, ✓ and 😀 in none; the tab moves the focus on, so
    // the z lands elsewhere.
    target->input().type("Ab \xC3\xA9\xE2\x9C\x93\xF0\x9F\x98\x80\tz", target->keyTarget(),
                         std::chrono::milliseconds(45));
    EXPECT_TRUE(eventually([&] {
        return valueOf("TextField", "Name") == "Ab \xC3\xA9\xE2\x9C\x93\xF0\x9F\x98\x80";
    })) << valueOf("TextField", "Name").value_or("(none)");

    // The fixture answers this shortcut by showing the text "Shortcut", which proves that the
    // modifier arrived together with the key.
    target->input().postKey(MacKeys::parse("cmd+n"), target->keyTarget());
    EXPECT_TRUE(eventually([&] { return findElement(snapshot(), "StaticText", "Shortcut").has_value(); }));

    // Keys never go to an app without the focus (a process that is no ancestor of the fixture).
    const auto other = ChildProcess::spawn("/bin/sleep", {"30"}, {});
    try {
        // The name in the target is only what the error quotes: the process is a sleep, yet the
        // hint below says "init".
        target->input().postKey(MacKeys::parse("a"), KeyTarget{other->pid(), "init"});
        ADD_FAILURE() << "sent";
    } catch (const ToolError& error) {
        EXPECT_EQ(error.code, "driver");
        EXPECT_EQ(error.hint, "init does not have the keyboard focus.");
    }
}

TEST_F(DriveFixture, AClickThatPutsThePointerBackStillPressesTheButton) {
    // Parks the pointer at a known point away from the button, so that its return can be checked
    // exactly.
    target->input().movePointer({20, 20});
    const auto add = findElement(snapshot(), "Button", "Add");
    ASSERT_TRUE(add);
    target->input().click(onScreen(*add), true);
    EXPECT_TRUE(eventually([&] { return findElement(snapshot(), "StaticText", "Count: 1").has_value(); }));
    // Checked after the press has shown up, so the pointer's return is known not to have cost the
    // click.
    EXPECT_EQ(connectX11()->pointer(), (Point{20, 20}));
}

TEST_F(DriveFixture, ScrollsTheListAndDragsTheSlider) {
    auto screen = snapshot();
    // Rows scrolled out of view are not listed, so the first cell listed is the top visible row.
    // The explicit optional at the end gives both returns the same type, which a lambda without a
    // declared return type needs.
    auto firstRow = [&] {
        for (const auto& element : snapshot().elements)
            if (element.role == "Cell")
                return element.label;
        return std::optional<std::string>();
    };
    ASSERT_EQ(firstRow(), "Row 1");
    // The glide lands exactly on its target; input done for an agent puts the pointer back there.
    auto pointer = [] { return connectX11()->pointer(); };
    target->input().movePointer({500, 400});
    EXPECT_EQ(pointer(), (Point{500, 400}));
    const auto cell = findElement(screen, "Cell", "Row 1");
    ASSERT_TRUE(cell);
    // The list starts at its top, so a first row other than "Row 1" means that it scrolled down.
    target->input().scroll(0, 300, onScreen(*cell), true);
    EXPECT_TRUE(eventually([&] { return firstRow() != "Row 1"; }));
    EXPECT_EQ(pointer(), (Point{500, 400}));

    const auto level = findElement(screen, "Slider", "Level");
    ASSERT_TRUE(level);
    // The distance from the slider's centre to 4 short of either end. For a width of 200 it is 96,
    // so the drag runs from 4 to 196 within the slider.
    const double half = level->frame.width / 2 - 4;
    target->input().drag(onScreen(*level, -half), onScreen(*level, half), 0.3, true);
    // A missing slider or value counts as "0", so a failed read is not taken for a moved slider.
    EXPECT_TRUE(eventually([&] { return valueOf("Slider", "Level").value_or("0") != "0"; }))
        << valueOf("Slider", "Level").value_or("(none)");
    EXPECT_EQ(pointer(), (Point{500, 400}));
}

TEST(DesktopLaunch, StartsByPathDesktopEntryAndIdAndQuits) {
    testing::TemporaryFolder folder;
    std::filesystem::create_directories(folder / "applications");
    // The file name without its extension is the id the last case launches by. The entry passes
    // its own size, 800x600 instead of the default 640x480, so the window's width tells whether
    // its Exec line was used.
    std::ofstream(folder / "applications" / "org.clipmoor.Fixture.desktop")
        << "[Desktop Entry]\nType=Application\nName=Clipmoor Fixture\nExec=\"" << CLIPMOOR_FIXTURE_APP
        << "\" --size 800x600 %U\n";
    SystemClock clock;
    MacDesktop desktop = makeX11Desktop(clock);
    // Set in the desktop's environment, not in this process, so that the id is looked up in the
    // temporary folder.
    desktop.environment["XDG_DATA_HOME"] = folder.path().string();

    // A case gives either a path or an id. The expected name is the program's file name for a bare
    // path and the entry's Name otherwise.
    struct Case {
        std::optional<std::string> path;
        std::optional<std::string> bundleId;
        std::string name;
        std::optional<Size> size;
    };
    const Case cases[] = {
        {CLIPMOOR_FIXTURE_APP, std::nullopt, "clipmoor-fixture", Size{640, 480}},
        {(folder / "applications" / "org.clipmoor.Fixture.desktop").string(), std::nullopt,
         "Clipmoor Fixture", Size{800, 600}},
        {std::nullopt, "org.clipmoor.Fixture", "Clipmoor Fixture", Size{800, 600}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MacLaunchRequest launch;
        launch.appPath = c.path;
        launch.bundleId = c.bundleId;
        launch.environment = fixtureEnvironment;
        const auto target = MacTarget::launch(launch, desktop);
        EXPECT_EQ(target->name(), c.name);
        ASSERT_TRUE(target->windowFrame());
        EXPECT_EQ(target->windowFrame()->width, c.size->width);

        target->setWindowSize({1280, 720});
        // The resize takes effect in its own time, so the frame is polled instead of being read
        // once.
        EXPECT_TRUE(eventually([&] {
            const auto frame = target->windowFrame();
            return frame && frame->width == 1280 && frame->height == 720;
        }));
        const auto apps = MacWorkspace::runningApps();
        EXPECT_TRUE(std::any_of(apps.begin(), apps.end(), [](const RunningApp& app) {
            return app.path && app.path->ends_with("clipmoor-fixture");
        }));
        target->terminate();
        // Not polled: terminate must have ended the app by the time it returns.
        EXPECT_FALSE(target->isRunning());
    }
}

// A desktop session starts with the accessibility bus's IsEnabled off; the first judgement switches it
// on, waits for the bus to report it, and grants, with no retry and no message about settings.
TEST(DesktopPermissions, AFreshSessionWithAccessibilityOffIsGrantedAtTheFirstAsk) {
    const std::optional<std::string> dbusSend = Shell::find("dbus-send", {"/usr/bin/dbus-send"});
    ASSERT_TRUE(dbusSend);
    Shell::runChecked(*dbusSend,
                      {"--session", "--print-reply", "--dest=org.a11y.Bus", "/org/a11y/bus",
                       "org.freedesktop.DBus.Properties.Set", "string:org.a11y.Status", "string:IsEnabled",
                       "variant:boolean:false"},
                      {});
    // Makes sure the session really starts switched off; otherwise the count of one switch-on
    // below would prove nothing.
    ASSERT_EQ(AccessibilityBus::isEnabled(), false);

    DesktopPermissions permissions;
    EXPECT_FALSE(MacChecks::currentPermissionError(permissions));
    EXPECT_EQ(permissions.switchOns(), 1u);
    EXPECT_EQ(AccessibilityBus::isEnabled(), true);
    EXPECT_TRUE(permissions.accessibilityGranted());
    // Asking again once access is granted must not switch the bus on a second time.
    EXPECT_EQ(permissions.switchOns(), 1u);
}

TEST(DesktopPermissions, TheTestSessionGrantsBoth) {
    DesktopPermissions permissions;
    permissions.request();
    EXPECT_TRUE(eventually([&] { return permissions.accessibilityGranted(); }));
    EXPECT_TRUE(permissions.screenRecordingGranted());
    // These values belong to the test session's display: a single screen 1920 wide. Running the
    // test on another desktop fails here.
    EXPECT_EQ(MacEnvironment::visibleScreenSize().width, 1920);
    EXPECT_EQ(MacEnvironment::displayCount(), 1u);
    EXPECT_EQ(MacChecks::displaysCheck(MacEnvironment::displayCount()).detail, "One display.");
    EXPECT_EQ(MacChecks::permissionsCheck(permissions).detail, "Both granted.");
}

}  // namespace
}  // namespace clipmoor
