/*
 * Drives the welcome window through its welcome, agent and permissions steps with real clicks and
 * keys, then compares what the widgets show with the stored defaults and the recorded usage
 * events. A test stores a debug step first if it wants to start later than the welcome step, then
 * calls open(), which builds the window and waits until it is active. The defaults and events
 * outlive a single window, so calling open() again within a test plays a later launch.
 * Time-dependent views are moved on with advance(), and results that arrive after the event loop
 * has run are awaited with testing::eventually.
 */
#include <gtest/gtest.h>

#include <QClipboard>
#include <QPushButton>

#include "AppFeature/onboarding/AgentSetup.h"
#include "AppViews/kit/KitIcons.h"
#include "AppViews/kit/KitWidgets.h"
#include "AppViews/onboarding/AgentSetupViews.h"
#include "AppViews/onboarding/PermissionListView.h"
#include "AppViews/onboarding/WelcomeWindow.h"
#include "AppearanceTestSupport.h"
#include "PanelsTestSupport.h"

namespace clipmoor {
namespace {

using namespace std::chrono;
using testing::finished;

class WelcomeWindowTest : public ::testing::Test, protected testing::PanelsFixture {
  protected:
    // The window can be destroyed on its own once it closes. A QPointer turns null at that moment,
    // which is how tests see that the window is gone and what keeps the deletes below from hitting
    // a dead object.
    QPointer<WelcomeWindow> window;

    // This body runs before the base fixture is destroyed, so the window goes first. If the window
    // has already closed itself, the pointer is null and the delete does nothing.
    ~WelcomeWindowTest() override { delete window.data(); }

    // Replaces an earlier window, so at most one exists at a time. A failed ASSERT here leaves
    // only this function, and the calling test carries on.
    void open() {
        delete window.data();
        window = new WelcomeWindow(services, QStringLiteral("Clipmoor Dev"));
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.data()));
        // Qt matches keyboard shortcuts only in the active window, so being exposed is not enough
        // for key().
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.data()));
    }
    // Read from the onboarding model rather than from the widgets, under the same step names that
    // the usage events carry.
    std::string step() const { return std::string(json::toString(window->onboarding().step())); }
    // Which of Back, Skip and the main button show, and the main button's title.
    std::string bar() const {
        // A hidden button adds nothing, not even its space, so the last step reads "Back Start
        // Using Clipmoor".
        return std::string(window->backButton()->isVisible() ? "Back " : "") +
               (window->skipButton()->isVisible() ? "Skip " : "") +
               window->mainButton()->text().toStdString();
    }
    // Events queued by the key are processed before returning, so a test can read the new step
    // straight away.
    void key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(window.data(), key, modifiers);
        QApplication::processEvents();
    }
};

// Return, Ctrl+Left, Skip and the main button walk the steps; each view and press is one usage
// event; only the last step's main button completes onboarding and closes the window.
TEST_F(WelcomeWindowTest, ButtonsAndKeysWalkTheStepsAndOnlyTheLastCompletes) {
    open();
    EXPECT_EQ(window->windowTitle(), "Welcome to Clipmoor Dev");
    EXPECT_EQ(window->size(), QSize(640, 560));
    EXPECT_EQ(bar(), "Get Started");
    EXPECT_TRUE(testing::looksProminent(*window->mainButton()));
    EXPECT_EQ(testing::named<StepIndicator>(*window, "stepIndicator")->accessibleName(),
              "Step 1 of 3: Welcome");
    testing::areaShot(*window, "welcome", "welcome");
    EXPECT_TRUE(testing::matchesGolden(*window, "welcome-step"));

    key(Qt::Key_Return);
    EXPECT_EQ(step(), "agent");
    EXPECT_EQ(bar(), "Back Skip Continue");
    EXPECT_EQ(testing::named<StepIndicator>(*window, "stepIndicator")->accessibleName(),
              "Step 2 of 3: Connect");
    key(Qt::Key_Left, Qt::ControlModifier);
    EXPECT_EQ(step(), "welcome");
    key(Qt::Key_Return);
    // Skip leaves the agent step forward, as the main button would, but is reported as "skipped"
    // rather than "completed".
    window->skipButton()->click();
    EXPECT_EQ(step(), "permissions");
    EXPECT_EQ(bar(), "Back Start Using Clipmoor");
    // Back to the agent step and forward again by the main button: the agent step is now completed
    // and the permissions step seen twice, yet onboarding is still not complete.
    window->backButton()->click();
    window->mainButton()->click();
    EXPECT_FALSE(Onboarding::completed(defaults)) << "only the last step's main button completes";

    window->mainButton()->click();
    EXPECT_TRUE(Onboarding::completed(defaults));
    // The window is not necessarily destroyed when click() returns, so this waits for the pointer
    // to turn null. Nothing may use the window after this.
    EXPECT_TRUE(testing::eventually([this] { return window.isNull(); })) << "the window closes";

    // The order counts: a press names the step being left, then a view names the step reached.
    // is_first is true only for the first view of each step and false for every press. The final
    // "completed" has no view after it, because the window closes.
    EXPECT_EQ(events("onboarding_step"), (std::vector<std::string>{
                                             R"(action="viewed" is_first=true step="welcome")",
                                             R"(action="completed" is_first=false step="welcome")",
                                             R"(action="viewed" is_first=true step="agent")",
                                             R"(action="back" is_first=false step="agent")",
                                             R"(action="viewed" is_first=false step="welcome")",
                                             R"(action="completed" is_first=false step="welcome")",
                                             R"(action="viewed" is_first=false step="agent")",
                                             R"(action="skipped" is_first=false step="agent")",
                                             R"(action="viewed" is_first=true step="permissions")",
                                             R"(action="back" is_first=false step="permissions")",
                                             R"(action="viewed" is_first=false step="agent")",
                                             R"(action="completed" is_first=false step="agent")",
                                             R"(action="viewed" is_first=false step="permissions")",
                                             R"(action="completed" is_first=false step="permissions")",
                                         }));
}

// "DebugOnboardingStep" opens on a step from 0 to 2 only; a window opened again (a later launch)
// views its step as not the first time.
TEST_F(WelcomeWindowTest, DebugStepOpensOnThatStepAndFirstsAreOncePerMachine) {
    // The order of the cases matters to the checks below. 7 and -1 both fall back to the welcome
    // step, so the second of them is a repeat view in a new window. 1 comes last and is still a
    // first view, since opening directly on step 2 did not count the agent step as seen.
    const std::vector<std::pair<JSONValue, std::string>> cases{{JSONValue(2), "permissions"},
                                                               {JSONValue(7), "welcome"},
                                                               {JSONValue(-1), "welcome"},
                                                               {JSONValue(1), "agent"}};
    for (const auto& [value, expected] : cases) {
        SCOPED_TRACE(value.encode());
        // Stored before open(), because the new window takes its starting step from it.
        defaults.set(Onboarding::debugStepKey, value);
        open();
        EXPECT_EQ(step(), expected);
    }
    const auto views = events("onboarding_step");
    // Four openings give one view each. This has to be an ASSERT, as the lines below index up to
    // 3.
    ASSERT_EQ(views.size(), 4u);
    EXPECT_EQ(views[0], R"(action="viewed" is_first=true step="permissions")");
    EXPECT_EQ(views[1], R"(action="viewed" is_first=true step="welcome")");
    EXPECT_EQ(views[2], R"(action="viewed" is_first=false step="welcome")");
    EXPECT_EQ(views[3], R"(action="viewed" is_first=true step="agent")");
}

// Closing the window any other way (Escape here) leaves onboarding unfinished, and the window is
// gone, so the next one starts over.
TEST_F(WelcomeWindowTest, EscapeOnTheAgentStepLeavesOnboardingUnfinished) {
    open();
    key(Qt::Key_Return);
    ASSERT_EQ(step(), "agent");
    key(Qt::Key_Escape);
    EXPECT_TRUE(testing::eventually([this] { return window.isNull(); }));
    EXPECT_FALSE(Onboarding::completed(defaults));
    // The same defaults are used again, so this also shows that the step reached is not
    // remembered.
    open();
    EXPECT_EQ(step(), "welcome");
}

// The agent step: each copy button puts its exact text on the clipboard; the picker switches the
// command and its hint; every control has a name; a return to the step starts at Claude Code.
TEST_F(WelcomeWindowTest, AgentStepCopiesThePromptAndTheChosenCommand) {
    defaults.set(Onboarding::debugStepKey, JSONValue(1));
    open();
    testing::areaShot(*window, "welcome", "agent");
    auto* prompt = window->findChild<kit::CopyField*>("agentPrompt");
    ASSERT_NE(prompt, nullptr);
    prompt->button()->click();
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), agentSetup::prompt(site));
    EXPECT_EQ(prompt->button()->accessibleName(), "Copied");

    // Claude Code is chosen when the step opens, so it comes last here and each press is a real
    // switch.
    const std::vector<std::pair<const char*, AgentSetup>> agents{
        {"agent-codex", AgentSetup::codex},
        {"agent-json", AgentSetup::json},
        {"agent-claudeCode", AgentSetup::claudeCode}};
    for (const auto& [segment, agent] : agents) {
        SCOPED_TRACE(segment);
        window->findChild<QPushButton*>(segment)->click();
        // Looked up again on each pass, so the test does not rely on the field surviving a switch.
        auto* command = window->findChild<kit::CopyField*>("agentCommand");
        ASSERT_NE(command, nullptr);
        EXPECT_EQ(command->accessibleName().toStdString(), agentSetup::copyLabel(agent));
        command->button()->click();
        EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), agentSetup::command(agent, server));
        EXPECT_EQ(testing::labelText(*window, "agentHint").toStdString(), agentSetup::hint(agent));
    }
    // The loop ended on Claude Code. Choosing another agent makes the last check meaningful:
    // without it, the segment would be checked even if returning to the step reset nothing.
    window->findChild<QPushButton*>("agent-json")->click();
    for (QWidget* widget : window->findChildren<QWidget*>()) {
        auto* button = qobject_cast<QPushButton*>(widget);
        if (!button || !button->isVisible())
            continue;
        // Either one is enough, as Qt uses a button's text as its accessible name when none is
        // set.
        EXPECT_FALSE(button->accessibleName().isEmpty() && button->text().isEmpty())
            << button->objectName().toStdString();
    }
    window->backButton()->click();
    window->mainButton()->click();
    EXPECT_TRUE(window->findChild<QPushButton*>("agent-claudeCode")->isChecked());
}

// The connection row turns green within one 2 s tick of the agent's first call, and back to
// waiting once the call is 600 s old.
TEST_F(WelcomeWindowTest, ConnectionRowTurnsGreenOnTheFirstCall) {
    defaults.set(Onboarding::debugStepKey, JSONValue(1));
    open();
    auto* row = testing::named<ConnectionStatusRow>(*window, "connectionStatus");
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->headline(), QString::fromUtf8("Waiting for your agent\u2026"));
    EXPECT_TRUE(row->detail().contains(QString::fromUtf8("\u201CCheck that Clipmoor is connected.\u201D")));
    record({finished("doctor")});
    advance(seconds(2));
    EXPECT_EQ(row->headline(), "Agent connected");
    EXPECT_EQ(row->detail().toStdString(), "Clipmoor answered its last call 2 seconds ago.");
    testing::areaShot(*window, "welcome", "agent-connected");
    // 2 s have already passed, so this makes the call exactly 600 s old: the limit itself already
    // counts as waiting.
    advance(seconds(598));
    EXPECT_EQ(row->headline(), QString::fromUtf8("Waiting for your agent\u2026"));
}

// The permission rows follow the desktop within a probe: "Open Settings…" reports the event and
// asks; a gap no request can mend opens the documentation; granted rows show "Allowed".
TEST_F(WelcomeWindowTest, PermissionRowsFollowTheDesktopAndAskForAccess) {
    defaults.set(Onboarding::debugStepKey, JSONValue(2));
    open();
    auto* list = testing::named<PermissionListView>(*window, "permissionList");
    ASSERT_NE(list, nullptr);
    // The rows depend on a probe's result, so the button may not exist as soon as the window
    // shows.
    ASSERT_TRUE(
        testing::eventually([list] { return list->openSettingsButton(Permission::screenRecording); }));
    QPushButton* accessibility = list->openSettingsButton(Permission::accessibility);
    ASSERT_NE(accessibility, nullptr);
    EXPECT_FALSE(accessibility->toolTip().isEmpty()) << "the tooltip says what is missing";
    EXPECT_FALSE(accessibility->toolTip().contains("System Settings"));
    // Both rows, made while the window was shown, are on screen before the picture.
    ASSERT_TRUE(testing::eventually([list] {
        const auto* first = list->findChild<QWidget*>("permission-accessibility");
        const auto* second = list->findChild<QWidget*>("permission-screen_recording");
        return first && second && first->isVisible() && second->isVisible();
    }));
    testing::areaShot(*window, "welcome", "permissions-missing");

    accessibility->click();
    // Polled, because the request need not have been made when click() returns. The checks after
    // it rely on that wait.
    ASSERT_TRUE(testing::eventually([this] { return permissions.requests.load() == 1; }));
    EXPECT_EQ(events("permission_requested"),
              std::vector<std::string>{R"(from="onboarding" permission="accessibility")"});
    EXPECT_TRUE(opened.empty()) << "a request may switch accessibility on: no documentation";
    list->openSettingsButton(Permission::screenRecording)->click();
    ASSERT_TRUE(testing::eventually([this] { return opened.size() == 1; }));
    EXPECT_EQ(opened.front(), site.docs) << "no request grants Composite: the documentation opens";

    // Both are granted before time moves on, so a single probe can pick up both changes.
    permissions.accessibility = true;
    permissions.screenRecording = true;
    advance(seconds(1));
    ASSERT_TRUE(testing::eventually([list] {
        // A granted permission has no settings button, so the lookup gives null.
        return !list->openSettingsButton(Permission::accessibility) &&
               !list->openSettingsButton(Permission::screenRecording);
    }));
    EXPECT_EQ(list->findChildren<QWidget*>("allowed").size(), 2);
    testing::areaShot(*window, "welcome", "permissions-allowed");
    EXPECT_TRUE(testing::matchesGolden(*window, "welcome-permissions-allowed"));
}

// Light and dark switched with the window open: the feature texts and symbols follow.
TEST_F(WelcomeWindowTest, FollowsTheAppearanceWhileOpen) {
    testing::expectFollowsAppearance(
        [this]() -> QWidget& {
            // Opened inside the callback, so the helper decides when the window is built. The
            // fixture still owns it.
            open();
            return *window;
        },
        "welcome/welcome");
}

// The icon is checked in the window, but the symbols only by name in the kit. A pixmap's size is
// in device pixels, so 96 by 96 expects a screen scale of 1.
TEST_F(WelcomeWindowTest, TheWelcomeStepShowsTheAppIconAndEveryFeatureSymbol) {
    open();
    auto* icon = window->findChild<QLabel*>(QStringLiteral("appIcon"));
    ASSERT_NE(icon, nullptr);
    EXPECT_TRUE(icon->isVisible());
    EXPECT_EQ(icon->pixmap().size(), QSize(96, 96));
    for (const char* symbol : {"sparkles", "film", "square.and.arrow.up"})
        EXPECT_TRUE(kit::hasSymbol(symbol)) << symbol;
}

}  // namespace
}  // namespace clipmoor
