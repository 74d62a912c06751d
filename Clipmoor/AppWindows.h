#pragma once
// The app's scenes: the library window (more may be opened), the single welcome window, the
// settings window and the menu-bar item (a tray icon where the desktop offers one). Until the
// windows of the library, onboarding and settings exist, each scene shows a placeholder.

#include <QAction>
#include <QMainWindow>
#include <QMenu>
#include <QPointer>
#include <QSystemTrayIcon>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "AppFeature/BugReport.h"
#include "AppFeature/UpdateController.h"
#include "Identity/UserDefaults.h"

namespace clipmoor {

class AppWindows {
  public:
    struct Links {
        std::string docs;
        std::string changelog;
        // The public tracker's new-issue address and the support e-mail address.
        std::string issueTracker;
        std::string supportEmail;
    };

    AppWindows(std::string displayName, UserDefaults& defaults, UpdateController& updates, Links links,
               std::function<BugReport()> gatherBugReport);
    ~AppWindows();

    // A new main window at its default size.
    QMainWindow* openLibrary();
    // Brings the one welcome window forward, creating it the first time.
    void openWelcome();
    void openSettings();
    // Shows or removes the tray icon by "ShowMenuBarExtra" (default on).
    void updateMenuBarExtra();
    // Whether a visible window can be the main window.
    bool hasMainWindow() const;
    void closeMainWindows();
    void hideAll();
    // Open the prefilled bug report as a new public issue or a new e-mail to support.
    void openPublicIssue();
    void emailSupport();

  private:
    void addMenus(QMainWindow* window);
    void openBugReportLink(const std::function<std::string(const BugReport&)>& build);

    std::string displayName_;
    UserDefaults& defaults_;
    UpdateController& updates_;
    Links links_;
    std::function<BugReport()> gatherBugReport_;
    std::vector<QPointer<QMainWindow>> libraries_;
    QPointer<QWidget> welcome_;
    QPointer<QWidget> settings_;
    std::unique_ptr<QMenu> trayMenu_;
    std::unique_ptr<QSystemTrayIcon> tray_;
};

}  // namespace clipmoor
