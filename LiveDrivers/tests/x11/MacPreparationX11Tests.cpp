// The desktop preparation on a real X11 session (tests/x11/x11-session.sh), the way the app wires it.

#include <gtest/gtest.h>

#include <algorithm>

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

// A fresh session has the accessibility bus's IsEnabled off. The first prepare_macos switches it on,
// waits for the bus, starts the app afterwards (so it exports its interface), and says so in a note.
TEST(MacPreparation, TheFirstPreparationOfAFreshSessionPasses) {
    setAccessibility(false);
    ASSERT_EQ(AccessibilityBus::isEnabled(), false);

    auto clock = std::make_shared<SystemClock>();
    DesktopPermissions permissions;
    MacPreparationServices services{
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

}  // namespace
}  // namespace clipmoor
