#include "AppViews/main/AppWindows.h"

#include <QApplication>
#include <QDesktopServices>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QStyle>
#include <QUrl>
#include <QVBoxLayout>

#include "AppViews/main/CommandMenus.h"

namespace clipmoor {
namespace {

QWidget* placeholder(const QString& text) {
    auto* label = new QLabel(text);
    label->setAlignment(Qt::AlignCenter);
    label->setMargin(40);
    return label;
}

}  // namespace

AppWindows::AppWindows(std::string displayName, UserDefaults& defaults, UpdateController& updates,
                       Links links, std::function<BugReport()> gatherBugReport, Library library)
    : displayName_(std::move(displayName)),
      defaults_(defaults),
      updates_(updates),
      links_(std::move(links)),
      gatherBugReport_(std::move(gatherBugReport)),
      library_(std::move(library)) {}

AppWindows::~AppWindows() {
    for (auto& window : libraries_)
        delete window.data();
    libraries_.clear();
    delete welcome_.data();
    delete settings_.data();
}

MainWindow* AppWindows::openLibrary() {
    auto* window = new MainWindow(MainWindow::Dependencies{
        .services = library_,
        .commands = commands_,
        .defaults = defaults_,
        .openWelcome = [this] { openWelcome(); },
    });
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setWindowTitle(QString::fromStdString(displayName_));
    window->resize(1240, 780);
    addMenus(window);
    libraries_.push_back(window);
    window->show();
    return window;
}

void AppWindows::openWelcome() {
    if (!welcome_) {
        welcome_ = placeholder("Clipmoor films short demo videos of your app.");
        welcome_->setObjectName("welcome");
        welcome_->setAttribute(Qt::WA_DeleteOnClose);
        welcome_->setWindowTitle(QString::fromStdString("Welcome to " + displayName_));
        welcome_->adjustSize();
        welcome_->setFixedSize(welcome_->sizeHint());
        if (QScreen* screen = QGuiApplication::primaryScreen())
            welcome_->move(screen->availableGeometry().center() - welcome_->rect().center());
    }
    welcome_->show();
    welcome_->raise();
    welcome_->activateWindow();
}

void AppWindows::openSettings() {
    if (!settings_) {
        settings_ = placeholder("Settings");
        settings_->setObjectName("settings");
        settings_->setAttribute(Qt::WA_DeleteOnClose);
        settings_->setWindowTitle("Settings");
    }
    settings_->show();
    settings_->raise();
}

void AppWindows::addMenus(QMainWindow* window) {
    QMenuBar* bar = window->menuBar();
    QMenu* app = bar->addMenu(QString::fromStdString(displayName_));
    QAction* check = app->addAction("Check for Updates\u2026", [this] { updates_.checkForUpdates(); });
    check->setEnabled(updates_.canCheckForUpdates());
    QObject::connect(app, &QMenu::aboutToShow, check,
                     [this, check] { check->setEnabled(updates_.canCheckForUpdates()); });
    app->addAction("Settings\u2026", QKeySequence::Preferences, [this] { openSettings(); });
    app->addSeparator();
    app->addAction("Quit", QKeySequence::Quit, [] { QApplication::quit(); });

    addCommandMenus(*window, commands_);

    QMenu* help = bar->addMenu("Help");
    help->addAction(QString::fromStdString("Welcome to " + displayName_), [this] { openWelcome(); });
    help->addAction("Clipmoor Help",
                    [this] { QDesktopServices::openUrl(QUrl(QString::fromStdString(links_.docs))); });
    help->addAction("What's New",
                    [this] { QDesktopServices::openUrl(QUrl(QString::fromStdString(links_.changelog))); });
    help->addSeparator();
    help->addAction("Send Feedback\u2026", [this] {
        if (openFeedback_)
            openFeedback_();
        else
            openPublicIssue();
    });
    help->addAction("Open a Public GitHub Issue\u2026", [this] { openPublicIssue(); });
    help->addAction("Email Support\u2026", [this] { emailSupport(); });
}

void AppWindows::openPublicIssue() {
    openBugReportLink([this](const BugReport& report) { return report.issueURL(links_.issueTracker); });
}

void AppWindows::emailSupport() {
    openBugReportLink([this](const BugReport& report) { return report.emailURL(links_.supportEmail); });
}

void AppWindows::openBugReportLink(const std::function<std::string(const BugReport&)>& build) {
    QDesktopServices::openUrl(QUrl(QString::fromStdString(build(gatherBugReport_()))));
}

void AppWindows::updateMenuBarExtra() {
    const bool wanted = defaults_.boolean("ShowMenuBarExtra").value_or(true);
    if (!wanted || !QSystemTrayIcon::isSystemTrayAvailable()) {
        tray_.reset();
        trayMenu_.reset();
        return;
    }
    if (tray_)
        return;
    tray_ = std::make_unique<QSystemTrayIcon>(QApplication::style()->standardIcon(QStyle::SP_MediaPlay));
    tray_->setToolTip(QString::fromStdString(displayName_));
    trayMenu_ = std::make_unique<QMenu>();
    QMenu* menu = trayMenu_.get();
    menu->addAction(QString::fromStdString("Open " + displayName_), [this] { openLibrary(); });
    menu->addAction(QString::fromStdString("Welcome to " + displayName_), [this] { openWelcome(); });
    menu->addAction("Settings\u2026", [this] { openSettings(); });
    menu->addAction("Send Feedback\u2026", [this] {
        if (openFeedback_)
            openFeedback_();
        else
            openPublicIssue();
    });
    menu->addSeparator();
    menu->addAction("Quit", [] { QApplication::quit(); });
    tray_->setContextMenu(menu);
    tray_->show();
}

bool AppWindows::hasMainWindow() const {
    for (const auto& window : libraries_) {
        if (window && window->isVisible())
            return true;
    }
    return false;
}

void AppWindows::closeMainWindows() {
    for (auto& window : libraries_) {
        if (window)
            window->close();
    }
}

void AppWindows::hideAll() {
    for (QWidget* widget : QApplication::topLevelWidgets())
        widget->hide();
}

}  // namespace clipmoor
