#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDBusConnection>
#include <QDBusInterface>
#include <QMenu>
#include <QMenuBar>
#include <QSystemTrayIcon>
#include <fstream>

#include "AppFeature/UpdateRelaunch.h"
#include "AppFeature/onboarding/Onboarding.h"
#include "AppModelsTestSupport.h"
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
    explicit AppWindowsTest(bool trayWatcher = true) : PanelsFixture(trayWatcher) {
        defaults.set(Onboarding::completedKey, JSONValue(true));
    }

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
                                           .makeEditor =
                                               [](const LibraryItem&, QWidget* parent) {
                                                   auto* page = new QWidget(parent);
                                                   page->setObjectName("editor");
                                                   return TakeEditor{page, std::nullopt};
                                               },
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
    // Settings opens with Ctrl+, from a main window, and its menu item shows the keys.
    QAction* settingsItem = nullptr;
    for (QAction* menu : second->menuBar()->actions())
        for (QAction* action : menu->menu()->actions())
            if (action->text() == QString::fromUtf8("Settings\u2026"))
                settingsItem = action;
    ASSERT_NE(settingsItem, nullptr);
    EXPECT_EQ(settingsItem->shortcut(), QKeySequence("Ctrl+,"));
    // The key goes to the main window as the active one, whatever the window manager did with the
    // welcome window above it.
    QApplication::setActiveWindow(second);
    QTest::keyClick(second, Qt::Key_Comma, Qt::ControlModifier);
    ASSERT_NE(windows.settings(), nullptr);
    QWidget* settings = windows.settings();
    windows.openSettings();
    EXPECT_EQ(windows.settings(), settings);
}

// "New Window" (Ctrl+N) opens another main window with a library of its own: scopes and open takes
// are each window's, the menus act on the focused one, a take changed or deleted on disk through one
// shows in the other once it is the active window again, and closing one keeps the other.
TEST_F(AppWindowsTest, NewWindowOpensAnotherLibraryOfItsOwn) {
    const ProjectLibrary library(folder.path() / "Library");
    testing::writeProject(library, "shop", "Shop", "2025-02-01T00:00:00Z");
    testing::writeProject(library, "notes", "Notes", "2025-01-01T00:00:00Z");
    testing::writeTake(library, testing::takeLog("shop", "take-20250201-100000", "Checkout"));
    testing::writeTake(library, testing::takeLog("notes", "take-20250101-090000", "Writing"));

    MainWindow* first = windows.openLibrary();
    ASSERT_TRUE(QTest::qWaitForWindowActive(first));
    ASSERT_TRUE(testing::eventually([first] { return first->model().items().size() == 2; }));
    QAction* newWindow = nullptr;
    for (QAction* menu : first->menuBar()->actions())
        for (QAction* action : menu->menu()->actions())
            if (action->text() == "New Window")
                newWindow = action;
    ASSERT_NE(newWindow, nullptr);
    EXPECT_EQ(newWindow->shortcut(), QKeySequence("Ctrl+N"));

    QTest::keyClick(first, Qt::Key_N, Qt::ControlModifier);
    ASSERT_EQ(windows.libraries().size(), 2u);
    MainWindow* second = windows.libraries().back();
    ASSERT_NE(second, first);
    ASSERT_TRUE(QTest::qWaitForWindowActive(second));
    EXPECT_EQ(second->size(), QSize(1240, 780));
    EXPECT_EQ(second->windowTitle(), "Clipmoor Dev");
    EXPECT_NE(&second->model(), &first->model());
    ASSERT_TRUE(testing::eventually([second] { return second->model().items().size() == 2; }));

    // Each window keeps its own scope and open take; the menus follow the focused one.
    second->model().setScope(LibraryModel::OneProject{"notes"});
    EXPECT_EQ(first->model().scope(), LibraryModel::Scope(LibraryModel::AllTakes{}));
    first->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(first));
    first->open("take-20250201-100000");
    EXPECT_EQ(first->detail(), "editor");
    EXPECT_EQ(second->openTakeId(), std::nullopt);
    EXPECT_TRUE(windows.commands().canGoBack());
    second->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(second));
    EXPECT_FALSE(windows.commands().canGoBack()) << "the second window has no take open";

    // The open take goes away and the other gets an export while the second window is in front:
    // each window reads the change when it becomes the active one.
    std::filesystem::remove_all(library.takeDirectory("shop", "take-20250201-100000"));
    const auto exports = library.takeDirectory("notes", "take-20250101-090000") / "exports";
    std::filesystem::create_directories(exports);
    std::ofstream(exports / "writing-16x9.mp4") << "video";
    QTest::keyClick(second, Qt::Key_R, Qt::ControlModifier);
    ASSERT_TRUE(testing::eventually([second] { return second->model().items().size() == 1; }));
    first->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(first));
    ASSERT_TRUE(testing::eventually([first] { return first->detail() == "gone"; }));
    ASSERT_EQ(first->model().items().size(), 1u);
    EXPECT_TRUE(first->model().items().front().exported);

    // Closing one window leaves the other with its menus.
    second->close();
    QApplication::processEvents();
    EXPECT_TRUE(first->isVisible());
    EXPECT_TRUE(windows.hasMainWindow());
    EXPECT_TRUE(windows.commands().canReload());
    EXPECT_EQ(windows.showLibrary(), first);
}

// The test session has no panel until the app runs: the tray item waits for the watcher and
// registers when it comes, and again when the panel is restarted.
class LateTrayTest : public AppWindowsTest {
  protected:
    LateTrayTest() : AppWindowsTest(false) {}
};

TEST_F(LateTrayTest, TrayItemAppearsWhenAPanelStartsAfterTheApp) {
    ASSERT_FALSE(AgentTray::watcherRunning());
    windows.updateMenuBarExtra();
    EXPECT_EQ(windows.tray(), nullptr);

    const std::string script = std::string(CLIPMOOR_SOURCE_DIR) + "/tests/x11/tray-watcher.py";
    auto panel = ChildProcess::spawn("/usr/bin/python3", {script}, {});
    ASSERT_TRUE(testing::eventually([this] { return windows.tray() != nullptr; }));
    EXPECT_TRUE(testing::eventually([] { return registeredItems().size() == 1; }));
    EXPECT_EQ(windows.tray()->icon().toolTip(), "Clipmoor Dev");

    panel->end(2);
    ASSERT_TRUE(testing::eventually([] { return !AgentTray::watcherRunning(); }));
    panel = ChildProcess::spawn("/usr/bin/python3", {script}, {});
    EXPECT_TRUE(testing::eventually([] { return registeredItems().size() == 1; }));
    ASSERT_NE(windows.tray(), nullptr);

    // Turned off, the item stays away when a panel comes.
    defaults.set(std::string(GeneralSettings::menuBarExtraKey), JSONValue(false));
    windows.updateMenuBarExtra();
    panel->end(2);
    ASSERT_TRUE(testing::eventually([] { return !AgentTray::watcherRunning(); }));
    panel = ChildProcess::spawn("/usr/bin/python3", {script}, {});
    ASSERT_TRUE(testing::eventually([] { return AgentTray::watcherRunning(); }));
    QApplication::processEvents();
    EXPECT_EQ(windows.tray(), nullptr);
    panel->end(2);
}

}  // namespace
}  // namespace clipmoor
