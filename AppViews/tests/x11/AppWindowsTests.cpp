#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDBusConnection>
#include <QDBusInterface>
#include <QSystemTrayIcon>

#include "AppFeature/UpdateRelaunch.h"
#include "AppFeature/onboarding/Onboarding.h"
#include "AppViews/main/AppWindows.h"
#include "AppViews/settings/SettingsWindow.h"
#include "PanelsTestSupport.h"

namespace clipmoor {
namespace {

class NoRevealer final : public FileRevealer {
  public:
    void reveal(const std::filesystem::path&) override {}
};

// The app's windows over a library in a temporary folder (the fixture's tray watcher stands in for
// a desktop panel).
class AppWindowsTest : public ::testing::Test, protected testing::PanelsFixture {
  protected:
    AppWindowsTest() { defaults.set(Onboarding::completedKey, JSONValue(true)); }

    UpdateRelaunch relaunch{
        UpdateRelaunch::Environment{defaults, clock, [] { return true; }, [] {},
                                    [](std::int32_t, const std::vector<std::string>&) { return true; },
                                    [](const std::filesystem::path&) { return true; }, 1}};
    UpdateController updates{UpdateController::Environment{clock,
                                                           defaults,
                                                           telemetry,
                                                           relaunch,
                                                           AppIdentity::release(),
                                                           folder.path() / "Clipmoor.app",
                                                           InstallLocation::ok,
                                                           folder.path() / "updating.json",
                                                           1,
                                                           "https://updates.example",
                                                           {},
                                                           [] { return false; }}};
    ThumbnailCache thumbnails{pool};
    NoRevealer revealer;
    AppWindows windows{"Clipmoor Dev",
                       defaults,
                       updates,
                       AppWindows::Links{},
                       [] { return BugReport("1.0 (1)", "Linux", "x86_64", {}, "/home/tester"); },
                       AppWindows::Library{.root = folder.path() / "Library",
                                           .main = main,
                                           .scheduler = clock,
                                           .pool = pool,
                                           .activity = activity,
                                           .thumbnails = thumbnails,
                                           .revealer = revealer,
                                           .site = site,
                                           .reduceMotion = true,
                                           .makeEditor = {},
                                           .makeActivity = {}},
                       AppWindows::Panels{.permissions = permissions,
                                          .telemetry = telemetry,
                                          .markFirst = [](const std::string&) { return false; },
                                          .usageShared = [] { return false; },
                                          .shareUsage = [](bool) {},
                                          .bundle = folder.path() / "Clipmoor.app",
                                          .applicationsFolder = folder.path() / "Applications"}};

    static QStringList registeredItems() {
        QDBusInterface watcher(
            QStringLiteral("org.kde.StatusNotifierWatcher"), QStringLiteral("/StatusNotifierWatcher"),
            QStringLiteral("org.kde.StatusNotifierWatcher"), QDBusConnection::sessionBus());
        return watcher.property("RegisteredStatusNotifierItems").toStringList();
    }
};

// The tray item exists while "ShowMenuBarExtra" is on: the settings switch removes it from the
// panel and brings it back at once, without a restart.
TEST_F(AppWindowsTest, TrayItemFollowsTheSettingsSwitchAtOnce) {
    ASSERT_TRUE(QSystemTrayIcon::isSystemTrayAvailable());
    windows.updateMenuBarExtra();
    ASSERT_NE(windows.tray(), nullptr);
    ASSERT_TRUE(testing::eventually([] { return registeredItems().size() == 1; }));

    windows.openSettings();
    auto* tray = windows.settings()->findChild<QCheckBox*>("showMenuBarExtra");
    ASSERT_NE(tray, nullptr);
    tray->click();
    EXPECT_EQ(windows.tray(), nullptr);
    EXPECT_TRUE(testing::eventually([] { return registeredItems().isEmpty(); }));
    tray->click();
    ASSERT_NE(windows.tray(), nullptr);
    EXPECT_TRUE(testing::eventually([] { return registeredItems().size() == 1; }));
    EXPECT_EQ(windows.tray()->icon().toolTip(), "Clipmoor Dev");
}

// "Open Clipmoor" (and SIGUSR1) bring the main window forward rather than opening a second; with
// every main window closed they open one. The welcome and settings windows are one each.
TEST_F(AppWindowsTest, OpenBringsTheExistingWindowsForward) {
    MainWindow* first = windows.openLibrary();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(first));
    EXPECT_EQ(windows.showLibrary(), first);
    EXPECT_EQ(windows.libraries().size(), 1u);
    first->close();
    QApplication::processEvents();
    MainWindow* second = windows.showLibrary();
    EXPECT_NE(second, nullptr);
    EXPECT_TRUE(second->isVisible());

    windows.openWelcome();
    QWidget* welcome = windows.welcome();
    windows.openWelcome();
    EXPECT_EQ(windows.welcome(), welcome);
    EXPECT_EQ(welcome->size(), QSize(640, 560));
    windows.openSettings();
    QWidget* settings = windows.settings();
    windows.openSettings();
    EXPECT_EQ(windows.settings(), settings);
}

}  // namespace
}  // namespace clipmoor
