#pragma once
// The Activity page of a main window: the agent's work live from the app's one ActivityMonitor. A
// card for the take being recorded (its step, the elapsed time and Stop Take) or, between takes, for
// the agent's connection with ways to open the last take or set an agent up; below it the recent
// calls. It only reads the monitor; its one write is the stop, and its other actions are the host's.
//
// Main thread. Changes of the monitor are drawn once per turn of the event loop, so a burst of
// reports costs one redraw. Timers run only while the page is shown: the idle card decides every
// 10 s whether the agent still counts as connected, the elapsed time moves every second.

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidget>
#include <functional>
#include <string>

#include "AppFeature/activity/ActivityMonitor.h"
#include "AppViews/kit/KitWidgets.h"
#include "AppViews/main/MainWindow.h"
#include "DemoCore/time/Lifetime.h"
#include "DemoCore/time/MainThread.h"
#include "DemoCore/time/Observers.h"
#include "DemoCore/time/RepeatingTimer.h"

namespace clipmoor {

class ActivityPage : public QWidget {
  public:
    static constexpr std::chrono::seconds idleRefresh{10};

    struct Actions {
        // Opens the take with that id in the hosting window.
        std::function<void(const std::string& takeId)> openTake;
        // Opens (or brings forward) the welcome window.
        std::function<void()> setUp;
    };

    ActivityPage(ActivityMonitor& activity, MainExecutor& main, Scheduler& scheduler, bool reduceMotion,
                 Actions actions, QWidget* parent = nullptr);

    // Under the page's title "Activity": "Recording" while a take records, else empty.
    QString subtitle() const;
    // Draws the monitor's state now (otherwise drawn on the next turn of the event loop).
    void refresh();

  protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

  private:
    void buildTitles(QVBoxLayout* outer);
    void buildLiveCard(bool reduceMotion);
    void buildIdleCard();
    void buildRecent();
    void refreshLive();
    void refreshIdle();
    void refreshRecent();
    void refreshElapsed();
    void scheduleRefresh();
    void updateTimers();

    ActivityMonitor& activity_;
    MainExecutor& main_;
    Scheduler& scheduler_;
    Actions actions_;

    QLabel* subtitle_ = nullptr;
    QWidget* liveCard_ = nullptr;
    QLabel* elapsed_ = nullptr;
    QLabel* takeTitle_ = nullptr;
    QLabel* appName_ = nullptr;
    QLabel* stepNumber_ = nullptr;
    QProgressBar* spinner_ = nullptr;
    QLabel* stepCaption_ = nullptr;
    QPushButton* stop_ = nullptr;

    QWidget* idleCard_ = nullptr;
    kit::StatusDot* statusDot_ = nullptr;
    QLabel* statusText_ = nullptr;
    QLabel* explanation_ = nullptr;
    QPushButton* openLast_ = nullptr;
    QPushButton* setUp_ = nullptr;

    QWidget* recent_ = nullptr;
    QVBoxLayout* rows_ = nullptr;
    // The newest entry drawn, so an unchanged log is not drawn again.
    std::int64_t drawnLogId_ = -1;

    bool refreshPending_ = false;
    RepeatingTimer idleTimer_;
    RepeatingTimer elapsedTimer_;
    Observers::Subscription subscription_;
    Lifetime<ActivityPage> alive_{this};
};

// The main windows' page factory: an ActivityPage over the monitor whose set-up opens the welcome window.
ActivityPageFactory activityPageFactory(ActivityMonitor& activity, MainExecutor& main, Scheduler& scheduler,
                                        bool reduceMotion, std::function<void()> setUp);

// "4:07" or "1:02:09": hours in a field of their own, never as minutes beyond 59.
std::string elapsedText(std::chrono::seconds elapsed);

}  // namespace clipmoor
