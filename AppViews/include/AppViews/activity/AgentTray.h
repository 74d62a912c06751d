#pragma once
// Clipmoor's own item in the desktop's system tray (a StatusNotifierItem with its menu over
// dbusmenu, through QSystemTrayIcon): an icon that turns red while a take records, and a menu that
// says whether an agent is connected, follows the running take step by step, stops it, and leads
// back into the app. Everything it shows is read from the app's one ActivityMonitor; it keeps no
// state of its own. (Not to be confused with the desktop driver's presses of other apps' trays.)
//
// Main thread. The menu is rebuilt after every change of the monitor and each time it opens, so the
// connected line is decided afresh then. Agent text is shown on one line with "&" kept.

#include <QAction>
#include <QMenu>
#include <QObject>
#include <QString>
#include <QSystemTrayIcon>
#include <functional>
#include <memory>
#include <vector>

#include "AppFeature/activity/ActivityMonitor.h"
#include "DemoCore/time/MainThread.h"
#include "DemoCore/time/Observers.h"

namespace clipmoor {

class AgentTray {
  public:
    struct Actions {
        // Brings a main window forward, or opens one.
        std::function<void()> openLibrary;
        std::function<void()> setUp;
        std::function<void()> sendFeedback;
        std::function<void()> openSettings;
        std::function<void()> quit;
    };

    // The bus name of a desktop panel's tray watcher, which tray items register with.
    static const QString watcherService;
    // Whether a panel's tray watcher is on the session bus now. Asked before Qt is: Qt decides once
    // per process, at its first question, whether the desktop has a tray, and keeps that answer.
    static bool watcherRunning();

    AgentTray(ActivityMonitor& activity, Clock& clock, QString displayName, Actions actions);
    ~AgentTray();
    AgentTray(const AgentTray&) = delete;
    AgentTray& operator=(const AgentTray&) = delete;

    QSystemTrayIcon& icon() { return *icon_; }
    QMenu& menu() { return *menu_; }
    // The icon's label, also its tooltip: the display name, with ", recording" while a take records.
    QString label() const;
    // Rebuilds the menu and the icon from the monitor now.
    void rebuild();

  private:
    ActivityMonitor& activity_;
    Clock& clock_;
    QString displayName_;
    Actions actions_;
    std::unique_ptr<QMenu> menu_;
    std::unique_ptr<QSystemTrayIcon> icon_;
    bool rebuildPending_ = false;
    Observers::Subscription subscription_;
};

}  // namespace clipmoor
