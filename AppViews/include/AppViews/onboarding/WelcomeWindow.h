#pragma once
// The welcome window: three steps (what Clipmoor does, connecting a coding agent, the two
// permissions) over a button bar, at a fixed 640 × 560 with the desktop's title bar. Back
// (Ctrl+Left), Skip and the main button (Return) move through the Onboarding model; the main button
// of the last step records that onboarding is done and closes the window. Each step's content is
// made anew when it is shown, so the agent step always starts at Claude Code.
//
// Main thread. One window at a time (AppWindows keeps it); it deletes itself when closed.

#include <QDialog>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidget>
#include <memory>

#include "AppFeature/onboarding/AgentSetup.h"
#include "AppFeature/onboarding/Onboarding.h"
#include "AppViews/onboarding/WindowServices.h"

namespace clipmoor {

class StepIndicator : public QWidget {
  public:
    explicit StepIndicator(QWidget* parent = nullptr);
    void setCurrent(OnboardingStep step, const QString& label);
    QSize sizeHint() const override;

  protected:
    void paintEvent(QPaintEvent*) override;

  private:
    OnboardingStep current_ = OnboardingStep::welcome;
};

class WelcomeWindow : public QDialog {
  public:
    static constexpr int fixedWidth = 640;
    static constexpr int fixedHeight = 560;

    WelcomeWindow(WindowServices& services, QString displayName, QWidget* parent = nullptr);

    const Onboarding& onboarding() const { return onboarding_; }
    QPushButton* backButton() const { return back_; }
    QPushButton* skipButton() const { return skip_; }
    QPushButton* mainButton() const { return main_; }
    // The shown step's content.
    QWidget* stepContent() const { return content_; }

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    void draw();
    QWidget* makeWelcomeStep();
    QWidget* makeAgentStep();
    QWidget* makePermissionsStep();

    WindowServices& services_;
    Onboarding onboarding_;
    std::unique_ptr<AgentSetupModel> agent_;
    StepIndicator* indicator_;
    QVBoxLayout* contentHolder_;
    QWidget* content_ = nullptr;
    QPushButton* back_;
    QPushButton* skip_;
    QPushButton* main_;
    bool reportedShown_ = false;
    Observers::Subscription subscription_;
};

}  // namespace clipmoor
