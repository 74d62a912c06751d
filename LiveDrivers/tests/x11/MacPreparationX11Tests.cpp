// The desktop preparation on a real X11 session (tests/x11/x11-session.sh), the way the app wires it.

#include <gtest/gtest.h>

#include <algorithm>

#include "DemoCore/process/ChildProcess.h"
#include "DemoCore/process/Shell.h"
#include "DemoCore/time/Clock.h"
#include "LiveDrivers/DesktopFilming.h"
#include "LiveDrivers/LiveDesktopApp.h"
#include "LiveDrivers/MacPreparation.h"
#include "MacDriver/AccessibilityBus.h"
#include "MacDriver/MacChecks.h"
#include "MacDriver/MacEnvironment.h"
#include "TestSupport/BuildPaths.h"
#include "TestSupport/Eventually.h"
#include "X11Desktop/DesktopConnection.h"

namespace clipmoor {
namespace {

void setAccessibility(bool on) {
    const std::optional<std::string> dbusSend = Shell::find("dbus-send", {"/usr/bin/dbus-send"});
    ASSERT_TRUE(dbusSend);
    Shell::runChecked(*dbusSend,
                      {"--session", "--print-reply", "--dest=org.a11y.Bus", "/org/a11y/bus",
                       "org.freedesktop.DBus.Properties.Set", "string:org.a11y.Status", "string:IsEnabled",
                       std::string("variant:boolean:") + (on ? "true" : "false")});
}

MacPreparationServices liveServices(DesktopPermissions& permissions,
                                    const std::shared_ptr<SystemClock>& clock) {
    return MacPreparationServices{
        .permissions = &permissions,
        .desktopNotes = [] { return MacEnvironment::notes(); },
        .visibleScreenSize = [] { return MacEnvironment::visibleScreenSize(); },
        .driver =
            MacAppDriverServices{
                .launch =
                    makeLiveDesktopLauncher(LiveDesktopServices{.desktop = makeX11Desktop(*clock),
                                                                .clock = clock,
                                                                .tray = makeSessionStatusItems(),
                                                                .accessibility = AccessibilityBackend::make(),
                                                                .permissions = &permissions}),
                .makeRecorder = DesktopFilming::windowRecorder,
                .screenshot = DesktopFilming::windowScreenshot,
                .clock = clock,
            },
    };
}

// A fresh session has the accessibility bus's IsEnabled off. The first prepare_macos switches it on,
// waits for the bus, starts the app afterwards (so it exports its interface), and says so in a note.
TEST(MacPreparation, TheFirstPreparationOfAFreshSessionPasses) {
    setAccessibility(false);
    ASSERT_EQ(AccessibilityBus::isEnabled(), false);

    auto clock = std::make_shared<SystemClock>();
    DesktopPermissions permissions;
    const MacPreparationServices services = liveServices(permissions, clock);
    PrepareMac arguments;
    arguments.appPath = CLIPMOOR_FIXTURE_APP;
    arguments.windowSize = std::vector<double>{1280, 720};
    arguments.env = std::map<std::string, std::string>{{"QT_QPA_PLATFORM", "xcb"}};
    const std::shared_ptr<AppDriver> driver =
        MacPreparation::prepare(arguments, "/", StudioSettings{}, services);

    EXPECT_EQ(AccessibilityBus::isEnabled(), true);
    const std::vector<std::string> notes = driver->notes();
    EXPECT_NE(std::find(notes.begin(), notes.end(), std::string(MacChecks::switchedOnNote)), notes.end());

    driver->relaunch(true);
    ScreenState screen;
    EXPECT_TRUE(testing::eventually([&] {
        screen = driver->snapshot(std::nullopt);
        return std::any_of(screen.elements.begin(), screen.elements.end(), [](const UIElement& element) {
            return element.role == "Button" && element.label == "Add";
        });
    })) << screen.elements.size()
        << " elements";

    // The next preparation finds accessibility on: nothing switched, no note.
    driver->close();
    const std::shared_ptr<AppDriver> again =
        MacPreparation::prepare(arguments, "/", StudioSettings{}, services);
    const std::vector<std::string> later = again->notes();
    EXPECT_EQ(std::find(later.begin(), later.end(), std::string(MacChecks::switchedOnNote)), later.end());
    again->close();
}

// The user's own mousepad, started before accessibility was on (its bridge off stands for that), takes
// the launch over: mousepad is single-instance. Catches a preparation that says nothing while observe
// lists nothing, and one that ends (or kills) the user's copy with whatever it holds.
TEST(MacPreparation, AUsersCopyWithoutItsInterfaceIsNotedAndLeftRunning) {
    if (!std::filesystem::exists("/usr/bin/mousepad"))
        GTEST_SKIP() << "mousepad is not installed (scripts/setup.sh installs it)";
    setAccessibility(true);
    auto users = ChildProcess::spawn("/usr/bin/mousepad", {}, {{"NO_AT_BRIDGE", "1"}});
    ASSERT_TRUE(testing::eventually(
        [&] {
            const auto connection = connectX11();
            const auto windows = connection->clientWindows();
            return std::any_of(windows.begin(), windows.end(), [&](const DesktopWindow& window) {
                return window.pid == static_cast<std::int32_t>(users->pid());
            });
        },
        std::chrono::seconds(20)));

    auto clock = std::make_shared<SystemClock>();
    DesktopPermissions permissions;
    PrepareMac arguments;
    arguments.bundleId = "org.xfce.mousepad";
    arguments.windowSize = std::vector<double>{1280, 720};
    const std::shared_ptr<AppDriver> driver =
        MacPreparation::prepare(arguments, "/", StudioSettings{}, liveServices(permissions, clock));
    const std::vector<std::string> notes = driver->notes();
    EXPECT_TRUE(std::any_of(notes.begin(), notes.end(), [](const std::string& note) {
        return note.starts_with("accessibility: ") && note.find("was already running") != std::string::npos;
    })) << (notes.empty() ? "no notes" : notes.back());
    driver->close();
    EXPECT_TRUE(users->isRunning());
    users->end(2);
}

}  // namespace
}  // namespace clipmoor
