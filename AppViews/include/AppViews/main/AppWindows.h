#pragma once
// The app's windows: the library windows (more may be opened), the single welcome window, the
// settings window and the tray item, with the menus every main window carries.

#include <QAction>
#include <QDBusServiceWatcher>
#include <QMainWindow>
#include <QMenu>
#include <QPointer>
#include <QWidget>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "AppFeature/BugReport.h"
#include "AppFeature/UpdateController.h"
#include "AppModels/commands/AppCommands.h"
#include "AppViews/activity/AgentTray.h"
#include "AppViews/main/MainWindow.h"
#include "AppViews/onboarding/WindowServices.h"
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

    // What the welcome and settings windows need beyond the library windows' services.
    struct Panels {
        MacPermissions& permissions;
        Telemetry& telemetry;
        std::function<bool(const std::string& key)> markFirst;
        // Telemetry's switch.
        std::function<bool()> usageShared;
        std::function<void(bool)> shareUsage;
        // Where the MCP server is looked for: in the bundle, else under the applications folder.
        std::filesystem::path bundle;
        std::filesystem::path applicationsFolder;
    };

    AppWindows(std::string displayName, UserDefaults& defaults, UpdateController& updates, Links links,
               std::function<BugReport()> gatherBugReport, Library library, Panels panels);
    ~AppWindows();

    // A new main window at its default size, with a library model and a history of its own ("New
    // Window", Ctrl+N).
    MainWindow* openLibrary();
    // Brings the first main window forward, or opens one when none is left.
    MainWindow* showLibrary();
    // Brings the one welcome window forward, creating it the first time.
    void openWelcome();
    void openSettings();
    // Shows or removes the tray icon by "ShowMenuBarExtra" (default on). Without a panel's tray
    // watcher the icon waits for one: it is made (again) whenever a watcher comes on the bus.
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
    // What "Sent Reports…" of the Privacy settings opens; nothing until set.
    void setOpenSentReports(std::function<void()> openSentReports) {
        openSentReports_ = std::move(openSentReports);
    }

    AppCommands& commands() { return commands_; }
    const std::vector<QPointer<MainWindow>>& libraries() const { return libraries_; }
    QWidget* welcome() const { return welcome_; }
    QWidget* settings() const { return settings_; }
    AgentTray* tray() const { return tray_.get(); }

  private:
    void addMenus(QMainWindow* window);
    void openFeedback();
    void openBugReportLink(const std::function<std::string(const BugReport&)>& build);

    std::string displayName_;
    UserDefaults& defaults_;
    UpdateController& updates_;
    Links links_;
    std::function<BugReport()> gatherBugReport_;
    Library library_;
    Panels panels_;
    WindowServices services_;
    std::function<void()> openFeedback_;
    std::function<void()> openSentReports_;
    AppCommands commands_;
    std::vector<QPointer<MainWindow>> libraries_;
    QPointer<QWidget> welcome_;
    QPointer<QWidget> settings_;
    std::unique_ptr<AgentTray> tray_;
    std::unique_ptr<QDBusServiceWatcher> trayWatcher_;
};

}  // namespace clipmoor
