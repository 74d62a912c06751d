#pragma once
// The pieces of agent set-up that the welcome window's agent step and the Agents settings tab
// share: the live connection row, the chosen agent's command with its hint, and a step's header.
// Main thread.

#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>
#include <QWidget>
#include <memory>

#include "AppFeature/onboarding/AgentSetup.h"
#include "AppFeature/onboarding/ConnectionStatus.h"
#include "AppViews/activity/PanelParts.h"
#include "AppViews/kit/KitWidgets.h"
#include "DemoCore/time/Observers.h"

namespace clipmoor {

// "Agent connected" with the time of the last call, or "Waiting for your agent…" with a spinner;
// decided again every 2 s while on screen.
class ConnectionStatusRow : public panels::Card {
  public:
    ConnectionStatusRow(const ActivityMonitor& activity, Scheduler& scheduler, QWidget* parent = nullptr);
    const ConnectionStatusModel& model() const { return model_; }
    QString headline() const { return headline_->text(); }
    QString detail() const { return detail_->text(); }

  protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

  private:
    void draw();

    ConnectionStatusModel model_;
    Scheduler& scheduler_;
    QLabel* check_;
    QProgressBar* spinner_;
    QLabel* headline_;
    QLabel* detail_;
    Observers::Subscription subscription_;
};

// The chosen agent's command in a copy field (made anew for each agent, so its label and text always
// match the choice) and the hint under it.
class AgentCommandField : public QWidget {
  public:
    AgentCommandField(AgentSetupModel& model, Scheduler& scheduler, bool showHint, QWidget* parent = nullptr);
    kit::CopyField* field() const { return field_; }

  private:
    void draw();

    AgentSetupModel& model_;
    Scheduler& scheduler_;
    QVBoxLayout* layout_;
    kit::CopyField* field_ = nullptr;
    QLabel* hint_ = nullptr;
    Observers::Subscription subscription_;
};

// A step's title over its explanation.
QWidget* stepHeader(const QString& title, const QString& text, QWidget* parent);

}  // namespace clipmoor
