#pragma once
// The app's windows: the library windows (more may be opened), the single welcome window, the
// settings window and the tray icon, with the menus every main window carries. Until the windows of
// onboarding and settings exist, those two scenes show a placeholder.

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
#include "AppModels/commands/AppCommands.h"
#include "AppViews/main/MainWindow.h"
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

    using Library = LibraryWindowServices;

    AppWindows(std::string displayName, UserDefaults& defaults, UpdateController& updates, Links links,
               std::function<BugReport()> gatherBugReport, Library library);
    ~AppWindows();

    // A new main window at its default size.
    MainWindow* openLibrary();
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
    // What "Send Feedback…" opens (the feedback window, once it exists); until set, the public issue.
    void setOpenFeedback(std::function<void()> openFeedback) { openFeedback_ = std::move(openFeedback); }

    AppCommands& commands() { return commands_; }
    const std::vector<QPointer<MainWindow>>& libraries() const { return libraries_; }
    QWidget* welcome() const { return welcome_; }

  private:
    void addMenus(QMainWindow* window);
    void openBugReportLink(const std::function<std::string(const BugReport&)>& build);

    std::string displayName_;
    UserDefaults& defaults_;
    UpdateController& updates_;
    Links links_;
    std::function<BugReport()> gatherBugReport_;
    Library library_;
    std::function<void()> openFeedback_;
    AppCommands commands_;
    std::vector<QPointer<MainWindow>> libraries_;
    QPointer<QWidget> welcome_;
    QPointer<QWidget> settings_;
    std::unique_ptr<QMenu> trayMenu_;
    std::unique_ptr<QSystemTrayIcon> tray_;
};

}  // namespace clipmoor
