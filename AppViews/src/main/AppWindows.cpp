/*
 * Creates, shows and destroys the app's windows and its tray icon, and connects their menus and
 * callbacks to each other. Library windows can be many, while welcome and settings are made on
 * first use and brought forward after that. Windows can vanish on their own when closed, so the
 * pointers to them are tested before use. The callbacks given to windows, menus and tray capture
 * this object, which therefore has to outlive them; the destructor sees to that.
 */
#include "AppViews/main/AppWindows.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDesktopServices>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QUrl>

#include "AppFeature/onboarding/AgentSetup.h"
#include "AppFeature/settings/Settings.h"
#include "AppViews/kit/BringForward.h"
#include "AppViews/main/CommandMenus.h"
#include "AppViews/onboarding/WelcomeWindow.h"
#include "AppViews/settings/SettingsWindow.h"

namespace clipmoor {
using kit::bringForward;

// services_ is built from the members, not the parameters, which have been moved from by then.
// Members are initialised in the order the class declares them, so defaults_, library_ and panels_
// must be declared before services_.
AppWindows::AppWindows(std::string displayName, UserDefaults& defaults, UpdateController& updates,
                       Links links, std::function<BugReport()> gatherBugReport, Library library,
                       Panels panels)
    : displayName_(std::move(displayName)),
      defaults_(defaults),
      updates_(updates),
      links_(std::move(links)),
      gatherBugReport_(std::move(gatherBugReport)),
      library_(std::move(library)),
      panels_(std::move(panels)),
      services_(WindowServices{
          .defaults = defaults_,
          .main = library_.main,
          .scheduler = library_.scheduler,
          .pool = library_.pool,
          .activity = library_.activity,
          .permissions = panels_.permissions,
          .telemetry = panels_.telemetry,
          .markFirst = panels_.markFirst,
          .serverPath =
              [this] { return agentSetup::mcpServerPath(panels_.bundle, panels_.applicationsFolder); },
          .site = library_.site,
          .openURL =
              [](const std::string& address) {
                  QDesktopServices::openUrl(QUrl(QString::fromStdString(address)));
              },
      }) {
    // A panel started (or restarted) after the app: the icon is made again, so the new watcher
    // lists it.
    trayWatcher_ = std::make_unique<QDBusServiceWatcher>(
        AgentTray::watcherService, QDBusConnection::sessionBus(), QDBusServiceWatcher::WatchForRegistration);
    // The old icon must go first, because updateMenuBarExtra() does nothing while one exists. The
    // watcher is also the connection's context, so the connection ends with it.
    QObject::connect(trayWatcher_.get(), &QDBusServiceWatcher::serviceRegistered, trayWatcher_.get(), [this] {
        tray_.reset();
        updateMenuBarExtra();
    });
}

// Deletes the windows while the members they refer to are still alive. Deleting a pointer that is
// already null does nothing.
AppWindows::~AppWindows() {
    for (auto& window : libraries_)
        delete window.data();
    libraries_.clear();
    delete welcome_.data();
    delete settings_.data();
    tray_.reset();
}

// Opens another library window each time it is called; showLibrary() is the one that reuses an
// open window.
MainWindow* AppWindows::openLibrary() {
    auto* window = new MainWindow(MainWindow::Dependencies{
        .services = library_,
        .commands = commands_,
        .defaults = defaults_,
        .openWelcome = [this] { openWelcome(); },
    });
    // A closed window deletes itself. Its entry stays in libraries_ as null, which is why the
    // loops over that list test each one.
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setWindowTitle(QString::fromStdString(displayName_));
    window->resize(1240, 780);
    addMenus(window);
    libraries_.push_back(window);
    window->show();
    return window;
}

// Reuses the first library window that isn't hidden, and opens one if there is none.
MainWindow* AppWindows::showLibrary() {
    for (const auto& window : libraries_) {
        if (window && !window->isHidden()) {
            // A minimised window doesn't count as hidden, so it is found here and has to be
            // restored before it can come forward.
            if (window->isMinimized())
                window->showNormal();
            bringForward(window);
            return window;
        }
    }
    MainWindow* opened = openLibrary();
    opened->activateWindow();
    return opened;
}

void AppWindows::openWelcome() {
    if (!welcome_) {
        welcome_ = new WelcomeWindow(services_, QString::fromStdString(displayName_));
        // Centred just once, when made, so later calls leave it where the user put it. Without a
        // primary screen the placing is left to the system.
        if (QScreen* screen = QGuiApplication::primaryScreen())
            welcome_->move(screen->availableGeometry().center() - welcome_->rect().center());
    }
    bringForward(welcome_);
}

// The window is made once and reused while it exists. Its callbacks go through this object, so
// they use the handlers in place when clicked, not when the window was made.
void AppWindows::openSettings() {
    if (!settings_) {
        settings_ = new SettingsWindow(SettingsWindow::Dependencies{
            .services = services_,
            .updates = updates_,
            .bundle = panels_.bundle,
            .libraryRoot = library_.root,
            .passedOverRoot = library_.passedOverRoot,
            .passedOverReason = library_.passedOverReason,
            .revealer = library_.revealer,
            .menuBarExtraChanged = [this] { updateMenuBarExtra(); },
            .openWelcome = [this] { openWelcome(); },
            .usageShared = panels_.usageShared,
            .shareUsage = panels_.shareUsage,
            .sendFeedback = [this] { openFeedback(); },
            .sentReports =
                [this] {
                    // The handler may be unset, and calling an empty function would throw.
                    if (openSentReports_)
                        openSentReports_();
                },
            .publicIssue = [this] { openPublicIssue(); },
        });
    }
    bringForward(settings_);
}

// Without a feedback handler, the public issue page is the fallback, so the menu entry still leads
// somewhere.
void AppWindows::openFeedback() {
    if (openFeedback_)
        openFeedback_();
    else
        openPublicIssue();
}

// Each library window gets a full menu bar of its own. The order of the calls here is the order in
// the bar.
void AppWindows::addMenus(QMainWindow* window) {
    QMenuBar* bar = window->menuBar();
    QMenu* app = bar->addMenu(QString::fromStdString(displayName_));
    QAction* check = app->addAction("Check for Updates\u2026", [this] { updates_.checkForUpdates(); });
    check->setEnabled(updates_.canCheckForUpdates());
    // Whether a check is possible can change while the window is open, so the entry is updated
    // each time the menu is about to show.
    QObject::connect(app, &QMenu::aboutToShow, check,
                     [this, check] { check->setEnabled(updates_.canCheckForUpdates()); });
    // Qt has no Preferences key on Linux: Ctrl+, as many Linux apps have it.
    app->addAction("Settings\u2026", QKeySequence(Qt::CTRL | Qt::Key_Comma), [this] { openSettings(); });
    app->addSeparator();
    app->addAction("Quit", QKeySequence::Quit, [] { QApplication::quit(); });

    QMenu* file = bar->addMenu("File");
    file->addAction("New Window", QKeySequence::New, [this] { openLibrary()->activateWindow(); });

    addCommandMenus(*window, commands_);

    QMenu* help = bar->addMenu("Help");
    help->addAction(QString::fromStdString("Welcome to " + displayName_), [this] { openWelcome(); });
    help->addAction("Clipmoor Help",
                    [this] { QDesktopServices::openUrl(QUrl(QString::fromStdString(links_.docs))); });
    help->addAction("What's New",
                    [this] { QDesktopServices::openUrl(QUrl(QString::fromStdString(links_.changelog))); });
    help->addSeparator();
    help->addAction("Send Feedback\u2026", [this] { openFeedback(); });
    help->addAction("Open a Public GitHub Issue\u2026", [this] { openPublicIssue(); });
    help->addAction("Email Support\u2026", [this] { emailSupport(); });
}

void AppWindows::openPublicIssue() {
    openBugReportLink([this](const BugReport& report) { return report.issueURL(links_.issueTracker); });
}

void AppWindows::emailSupport() {
    openBugReportLink([this](const BugReport& report) { return report.emailURL(links_.supportEmail); });
}

// The report is gathered at the click, so it describes the current state. The build function picks
// the form, an issue page or an email, from the same report. gatherBugReport_ must be set, as
// calling an empty function throws.
void AppWindows::openBugReportLink(const std::function<std::string(const BugReport&)>& build) {
    QDesktopServices::openUrl(QUrl(QString::fromStdString(build(gatherBugReport_()))));
}

// Brings the tray icon in line with the setting and can be called repeatedly: it removes the icon
// when turned off and keeps an existing one when on. If no watcher is running it simply returns,
// and the registration signal connected in the constructor calls it again later.
void AppWindows::updateMenuBarExtra() {
    if (!GeneralSettings::showsMenuBarExtra(defaults_)) {
        tray_.reset();
        return;
    }
    // Qt is asked only once a watcher is there, else its lasting answer would be "no tray".
    if (tray_ || !AgentTray::watcherRunning() || !QSystemTrayIcon::isSystemTrayAvailable())
        return;
    tray_ = std::make_unique<AgentTray>(library_.activity, library_.scheduler,
                                        QString::fromStdString(displayName_),
                                        AgentTray::Actions{
                                            .openLibrary = [this] { showLibrary(); },
                                            .setUp = [this] { openWelcome(); },
                                            .sendFeedback = [this] { openFeedback(); },
                                            .openSettings = [this] { openSettings(); },
                                            .quit = [] { QApplication::quit(); },
                                        });
}

// Qt counts a minimised window as visible, so it counts here too; a hidden one doesn't.
bool AppWindows::hasMainWindow() const {
    for (const auto& window : libraries_) {
        if (window && window->isVisible())
            return true;
    }
    return false;
}

void AppWindows::closeMainWindows() {
    // Closing defers the deletion to the event loop, so the windows aren't destroyed in the middle
    // of this loop.
    for (auto& window : libraries_) {
        if (window)
            window->close();
    }
}

// Covers the application's top-level widgets, not just the windows tracked here. Hiding, unlike
// closing, doesn't trigger deletion. showLibrary() passes over hidden windows, so it opens a new
// one afterwards.
void AppWindows::hideAll() {
    for (QWidget* widget : QApplication::topLevelWidgets())
        widget->hide();
}

}  // namespace clipmoor
