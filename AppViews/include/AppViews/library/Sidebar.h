#pragma once
// The main window's sidebar: All Takes, Activity and one row per project with its count; choosing a
// row sets the library model's scope. Under it the agent status footer (filming, connected or not
// connected, refreshed every 10 s) opens the welcome window when clicked.

#include <QAbstractButton>
#include <QListWidget>
#include <QWidget>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "AppFeature/activity/ActivityMonitor.h"
#include "AppModels/library/LibraryModel.h"
#include "AppModels/library/LibraryTexts.h"
#include "DemoCore/time/Lifetime.h"
#include "DemoCore/time/MainThread.h"
#include "DemoCore/time/Observers.h"
#include "DemoCore/time/RepeatingTimer.h"

namespace clipmoor {

class AgentStatusFooter : public QAbstractButton {
  public:
    AgentStatusFooter(ActivityMonitor& activity, Scheduler& scheduler, std::function<void()> openWelcome,
                      QWidget* parent = nullptr);
    const AgentStatus& status() const { return status_; }
    QColor dotColor() const;
    QSize sizeHint() const override;
    // Re-reads the activity at the scheduler's current time (the 10 s tick does it too).
    void tick();

  protected:
    void paintEvent(QPaintEvent*) override;

  private:
    ActivityMonitor& activity_;
    Scheduler& scheduler_;
    AgentStatus status_;
    RepeatingTimer ticks_;
    Observers::Subscription subscription_;
};

class Sidebar : public QWidget {
  public:
    Sidebar(LibraryModel& model, ActivityMonitor& activity, Scheduler& scheduler,
            std::function<void()> openWelcome, QWidget* parent = nullptr);

    QListWidget* list() const { return list_; }
    AgentStatusFooter* footer() const { return footer_; }
    // The row showing this scope, or null.
    QListWidgetItem* rowFor(const LibraryModel::Scope& scope) const;

  private:
    // What makes a project's row; its count is no part of it.
    struct ProjectRow {
        std::string slug;
        std::string name;
        bool mac = false;
        friend bool operator==(const ProjectRow&, const ProjectRow&) = default;
    };
    std::vector<ProjectRow> projectRows() const;
    void followModel();
    void rebuild();
    void showCounts();
    void showActivity();
    void select();

    LibraryModel& model_;
    ActivityMonitor& activity_;
    QListWidget* list_;
    AgentStatusFooter* footer_;
    bool rebuilding_ = false;
    std::vector<ProjectRow> shownProjects_;
    std::optional<bool> shownFilming_;
    Observers::Subscription modelSubscription_;
    Observers::Subscription activitySubscription_;
};

}  // namespace clipmoor
