#pragma once
// The strip over the library while an agent films a take: the pulsing dot, "Filming “<title>”",
// the latest step, Show (the activity page) and Stop Take (disabled while a stop runs).

#include <QLabel>
#include <QPushButton>
#include <QWidget>
#include <functional>

#include "AppFeature/activity/ActivityMonitor.h"
#include "DemoCore/time/MainThread.h"
#include "DemoCore/time/Observers.h"

namespace clipmoor {

class LiveBanner : public QWidget {
  public:
    LiveBanner(ActivityMonitor& activity, MainExecutor& main, bool reduceMotion, std::function<void()> show,
               QWidget* parent = nullptr);
    QPushButton* stopButton() const { return stop_; }
    QPushButton* showButton() const { return show_; }
    QLabel* titleLabel() const { return title_; }
    QLabel* stepLabel() const { return step_; }

  protected:
    void paintEvent(QPaintEvent*) override;

  private:
    void update();

    ActivityMonitor& activity_;
    MainExecutor& main_;
    QLabel* title_;
    QLabel* step_;
    QPushButton* show_;
    QPushButton* stop_;
    Observers::Subscription subscription_;
};

}  // namespace clipmoor
