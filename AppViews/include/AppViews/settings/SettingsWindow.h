#pragma once
// The settings window: four tabs (General, Agents, Updates, Privacy) over the models of
// AppFeature's settings/, opening on the tab "SettingsTab" names. Settings the rest of the app
// reads are written at once; a change that cannot be stored is drawn back as it was. Each tab's
// content is made when the window is, at a fixed width of 560.
//
// Main thread. One window at a time (AppWindows keeps it); it deletes itself when closed.

#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QTabWidget>
#include <QWidget>
#include <filesystem>
#include <functional>
#include <memory>

#include "AppFeature/UpdateController.h"
#include "AppFeature/onboarding/AgentSetup.h"
#include "AppFeature/settings/Settings.h"
#include "AppViews/main/Reveal.h"
#include "AppViews/onboarding/WindowServices.h"

namespace clipmoor {

class SettingsWindow : public QWidget {
  public:
    static constexpr int fixedWidth = 560;

    struct Dependencies {
        WindowServices& services;
        UpdateController& updates;
        std::filesystem::path bundle;
        std::filesystem::path libraryRoot;
        // A library folder the user set that could not be used, and why; empty when none.
        std::string passedOverRoot;
        std::string passedOverReason;
        FileRevealer& revealer;
        // The tray item follows "ShowMenuBarExtra"; called once a new value is stored.
        std::function<void()> menuBarExtraChanged;
        std::function<void()> openWelcome;
        // Telemetry's switch.
        std::function<bool()> usageShared;
        std::function<void(bool)> shareUsage;
        // The Support row: the Send Feedback window, the sent reports, the public issue page.
        std::function<void()> sendFeedback;
        std::function<void()> sentReports;
        std::function<void()> publicIssue;
    };

    explicit SettingsWindow(Dependencies dependencies, QWidget* parent = nullptr);
    ~SettingsWindow() override;

    QTabWidget* tabs() const { return tabs_; }
    SettingsTab currentTab() const;

  protected:
    bool event(QEvent* event) override;

  private:
    void fitHeight();
    QWidget* makeGeneral();
    QWidget* makeAgents();
    QWidget* makeUpdates();
    QWidget* makePrivacy();

    Dependencies d_;
    GeneralSettings general_;
    UpdateSettings updates_;
    PrivacySettings privacy_;
    AgentSetupModel agent_;
    QTabWidget* tabs_;
    std::vector<Observers::Subscription> subscriptions_;
};

}  // namespace clipmoor
