/*
 * Drives the settings window through its own widgets, found by object name, and checks what they
 * cause: stored defaults, callbacks counted or collected by the fixture, clipboard text and usage
 * events. A test stores the opening tab if it needs one, then calls open(), which builds a new
 * window from the fixture's present state, and then clicks or chooses. What a test changes in the
 * fixture for the window's construction therefore has to be set before open(). One test reads the
 * window through the accessibility bus and has a separate process press a button.
 */
#include <gtest/gtest.h>

#include <QAccessible>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <algorithm>
#include <future>

#include "AppFeature/UpdateRelaunch.h"
#include "AppViews/kit/KitColors.h"
#include "AppViews/kit/KitWidgets.h"
#include "AppViews/onboarding/PermissionListView.h"
#include "AppViews/settings/SettingsWindow.h"
#include "AppearanceTestSupport.h"
#include "DemoCore/process/Shell.h"
#include "PanelsTestSupport.h"

namespace clipmoor {
namespace {

// Keeps the paths in call order instead of opening anything, so a test can compare the whole list
// and notice an extra call.
class SettingsRevealer final : public FileRevealer {
  public:
    void reveal(const std::filesystem::path& path) override { revealed.push_back(path); }
    std::vector<std::filesystem::path> revealed;
};

// The settings window of a development build (no update framework) over a bundle "2.1.0 (840)".
class SettingsWindowTest : public ::testing::Test, protected testing::PanelsFixture {
  protected:
    // The window's callbacks capture this fixture, so it is deleted here, while the members are
    // still alive; QPointer does not own it. The appearance belongs to the application, which
    // outlives the test, so a test that chose Dark would otherwise leave it to the next one.
    ~SettingsWindowTest() override {
        delete window.data();
        applyAppearance(Appearance::light);
    }

    // These callbacks do nothing or just return true, so nothing can be launched or replaced
    // through them. Declared before the update controller, which is built from it.
    UpdateRelaunch relaunch{
        UpdateRelaunch::Environment{defaults, clock, [] { return true; }, [] {},
                                    [](std::int32_t, const std::vector<std::string>&) { return true; },
                                    [](const std::filesystem::path&) { return true; }, 1}};
    // The version and build given here come back as "2.1.0 (840)" on the Updates tab.
    std::filesystem::path bundle =
        test::makeBundle(folder.path(), "Clipmoor.app", "app.clipmoor.Clipmoor", "2.1.0", "840");
    UpdateController updates{UpdateController::Environment{clock,
                                                           defaults,
                                                           telemetry,
                                                           relaunch,
                                                           AppIdentity::release(),
                                                           bundle,
                                                           InstallLocation::ok,
                                                           folder.path() / "updating.json",
                                                           1,
                                                           "https://updates.example",
                                                           {},
                                                           [] { return false; }}};
    std::filesystem::path libraryRoot = folder.path() / "Movies" / "Clipmoor Library";
    // Empty means no folder was passed over. open() reads it, so a test sets it and opens the
    // window again to see the note.
    std::string passedOverRoot;
    SettingsRevealer revealer;
    int trayChanges = 0;
    int welcomes = 0;
    // Holds each value the usage switch reported, so a repeated or missing report shows as a
    // different vector.
    std::vector<bool> shared;
    std::vector<std::string> support;
    QPointer<SettingsWindow> window;

    // Replaces an earlier window, so widget pointers found before a second call are dead after it.
    // On the first call the QPointer is null and the delete does nothing.
    void open() {
        delete window.data();
        window = new SettingsWindow(SettingsWindow::Dependencies{
            .services = services,
            .updates = updates,
            .bundle = bundle,
            .libraryRoot = libraryRoot,
            .passedOverRoot = passedOverRoot,
            .passedOverReason = passedOverRoot.empty() ? std::string() : "it cannot be written",
            .revealer = revealer,
            .menuBarExtraChanged = [this] { ++trayChanges; },
            .openWelcome = [this] { ++welcomes; },
            .usageShared = [] { return true; },
            .shareUsage = [this](bool on) { shared.push_back(on); },
            .sendFeedback = [this] { support.push_back("feedback"); },
            .sentReports = [this] { support.push_back("sent"); },
            .publicIssue = [this] { support.push_back("issue"); },
        });
        window->show();
        // A failure here returns from open() alone; the calling test carries on.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.data()));
    }
    // Reports a missing widget by name and still returns the null. It uses EXPECT because a fatal
    // gtest assertion needs a function that returns void. For a widget that should be absent, call
    // findChild directly.
    template <class T>
    T* find(const char* name) const {
        T* found = window->findChild<T*>(QString::fromUtf8(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    // Casts the enum to a tab index, so the order of the tabs has to match the order of
    // SettingsTab.
    void show(SettingsTab tab) {
        window->tabs()->setCurrentIndex(static_cast<int>(tab));
        QApplication::processEvents();
    }
    // Picks an entry as a user would. Qt emits activated only for a user's choice, not for
    // setCurrentIndex, so it is emitted by hand; without it a handler on that signal would not
    // run. findText gives -1 for an unknown title, which stops here before the index is used.
    void choose(QComboBox* picker, const QString& title) {
        const int index = picker->findText(title);
        ASSERT_GE(index, 0) << title.toStdString();
        picker->setCurrentIndex(index);
        Q_EMIT picker->activated(index);
        QApplication::processEvents();
    }
};

// "SettingsTab" picks the opening tab when it names one; changing tabs stores nothing.
TEST_F(SettingsWindowTest, OpensOnTheTabTheDefaultNames) {
    // The case without a stored value has to come first, because the later ones write the key and
    // nothing removes it. The last, "bogus", names no tab and falls back to General.
    const std::vector<std::pair<std::optional<std::string>, SettingsTab>> cases{
        {std::nullopt, SettingsTab::general},
        {"updates", SettingsTab::updates},
        {"privacy", SettingsTab::privacy},
        {"bogus", SettingsTab::general}};
    for (const auto& [stored, tab] : cases) {
        SCOPED_TRACE(stored.value_or("none"));
        if (stored)
            defaults.set(settingsTabKey, JSONValue(*stored));
        open();
        EXPECT_EQ(window->currentTab(), tab);
        EXPECT_EQ(window->width(), SettingsWindow::fixedWidth);
    }
    // Moving to Agents must leave the key alone, so "bogus" from the last case is still there.
    show(SettingsTab::agents);
    EXPECT_EQ(defaults.string(settingsTabKey), "bogus");
}

// The tray switch and the appearance are stored at once and acted on; Dark darkens the window;
// the library folder is revealed; the welcome window opens from here.
TEST_F(SettingsWindowTest, GeneralTabWritesItsDefaultsAndActs) {
    open();
    testing::areaShot(*window, "settings", "general");
    auto* tray = find<QCheckBox>("showMenuBarExtra");
    EXPECT_TRUE(tray->isChecked()) << "on without a stored value";
    // The switch starts on with nothing stored, so the first click stores false and the second
    // true. The stored value is read right after the click, with no event loop turn between.
    tray->click();
    EXPECT_EQ(defaults.boolean(GeneralSettings::menuBarExtraKey), false);
    EXPECT_EQ(trayChanges, 1);
    tray->click();
    EXPECT_EQ(defaults.boolean(GeneralSettings::menuBarExtraKey), true);

    const QImage light = window->grab().toImage();
    choose(find<QComboBox>("appearance"), "Dark");
    EXPECT_EQ(defaults.string(GeneralSettings::appearanceKey), "dark");
    EXPECT_TRUE(kit::isDark(QApplication::palette()));
    const QImage dark = window->grab().toImage();
    const auto lightness = [](const QImage& image) {
        // One pixel, 20 in from the right edge and 12 up from the bottom, stands for the window.
        // Lightness runs from 0 for black to 255 for white, so the dark picture must give the
        // smaller number.
        return QColor(image.pixel(image.width() - 20, image.height() - 12)).lightness();
    };
    EXPECT_LT(lightness(dark), lightness(light)) << "the whole window darkens";
    testing::areaShot(*window, "settings", "general-dark");
    choose(find<QComboBox>("appearance"), "System");
    EXPECT_EQ(defaults.string(GeneralSettings::appearanceKey), "system");

    EXPECT_EQ(find<QLineEdit>("libraryPath")->text().toStdString(), libraryRoot.string());
    find<QPushButton>("revealLibrary")->click();
    EXPECT_EQ(revealer.revealed, std::vector<std::filesystem::path>{libraryRoot});
    find<QPushButton>("showWelcome")->click();
    EXPECT_EQ(welcomes, 1);
    // The library is named in words, and only a passed-over folder gets a note.
    const QList<QLabel*> labels = window->findChildren<QLabel*>();
    EXPECT_TRUE(std::none_of(labels.begin(), labels.end(),
                             [](QLabel* label) { return label->text().contains("LibraryRoot"); }));
    // Asks findChild directly, since find() would fail the test for the absence expected here.
    EXPECT_EQ(window->findChild<QLabel*>("libraryPassedOver"), nullptr);
    passedOverRoot = "/read-only/Takes";
    // The first window goes away here, and with it the tray switch and the labels found above.
    open();
    auto* note = find<QLabel>("libraryPassedOver");
    ASSERT_TRUE(note);
    EXPECT_TRUE(note->isVisible());
    EXPECT_EQ(note->text(), "The library folder /read-only/Takes is not used: it cannot be written.");
    EXPECT_EQ(find<QLineEdit>("libraryPath")->text().toStdString(), libraryRoot.string());
    testing::areaShot(*window, "settings", "general-library-passed-over");

    auto* list = testing::named<PermissionListView>(*window, "permissionList");
    // The fixture's permissions start ungranted, so the accessibility row has something to offer;
    // its button may appear only after some turns of the event loop.
    ASSERT_TRUE(testing::eventually([list] { return list->openSettingsButton(Permission::accessibility); }));
    list->openSettingsButton(Permission::accessibility)->click();
    ASSERT_TRUE(testing::eventually([this] { return !events("permission_requested").empty(); }));
    // events() joins the properties with spaces and encodes values as JSON, hence the quotes
    // around settings and accessibility.
    EXPECT_EQ(events("permission_requested").front(), R"(from="settings" permission="accessibility")");
}

// The Agents tab: the picker switches the copy field and the note; the prompt copies exactly.
TEST_F(SettingsWindowTest, AgentsTabShowsTheChosenAgentsCommand) {
    // Stored before open(), because the opening tab is picked from this key when the window is
    // built.
    defaults.set(settingsTabKey, JSONValue("agents"));
    open();
    testing::areaShot(*window, "settings", "agents");
    auto* picker = find<QComboBox>("agentPicker");
    EXPECT_EQ(picker->currentText(), "Claude Code");
    choose(picker, "Other (JSON)");
    auto* command = find<kit::CopyField>("agentCommand");
    EXPECT_EQ(command->accessibleName(), "Other (JSON) setup");
    command->button()->click();
    // The fixture's server path holds spaces, an apostrophe and a dollar sign, so the clipboard
    // must carry whatever quoting agentSetup gives them, unchanged.
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(),
              agentSetup::command(AgentSetup::json, server));
    EXPECT_EQ(testing::labelText(*window, "agentHint").toStdString(), agentSetup::hint(AgentSetup::json));
    choose(picker, "Codex");
    // Choosing Codex must replace the JSON note in the same label, without reopening the window.
    EXPECT_EQ(testing::labelText(*window, "agentHint"), "Run in Terminal, then restart the agent.");
    find<kit::CopyField>("agentPrompt")->button()->click();
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), agentSetup::prompt(site));
}

// Without the update framework: the version, switches that start off, the install switch enabled
// only with automatic checks, no check, the development note, and the channel still stored.
TEST_F(SettingsWindowTest, UpdatesTabOfADevelopmentBuild) {
    defaults.set(settingsTabKey, JSONValue("updates"));
    open();
    testing::areaShot(*window, "settings", "updates");
    EXPECT_EQ(testing::labelText(*window, "version"), "2.1.0 (840)");
    auto* automatic = find<QCheckBox>("automaticChecks");
    auto* install = find<QCheckBox>("automaticInstall");
    EXPECT_FALSE(automatic->isChecked());
    EXPECT_FALSE(install->isEnabled());
    // The install switch must be enabled by the time click() returns, as no events are processed
    // before the next check.
    automatic->click();
    EXPECT_TRUE(install->isEnabled());
    EXPECT_FALSE(find<QPushButton>("checkForUpdates")->isEnabled());
    // The status label exists but is hidden; find() would report it if it were missing.
    EXPECT_FALSE(find<QLabel>("updateStatus")->isVisible());
    EXPECT_EQ(testing::labelText(*window, "updateNote"), "Updates are off in development builds.");
    find<QCheckBox>("betaUpdates")->click();
    EXPECT_EQ(defaults.string("UpdateChannel"), "beta");
}

// The Privacy tab: the usage switch reaches telemetry, the feedback mode is stored with its note,
// and the Support buttons reach their windows.
TEST_F(SettingsWindowTest, PrivacyTabSwitchesUsageAndFeedbackMode) {
    defaults.set(settingsTabKey, JSONValue("privacy"));
    open();
    testing::areaShot(*window, "settings", "privacy");
    auto* share = find<QCheckBox>("shareUsage");
    EXPECT_TRUE(share->isChecked());
    share->click();
    // usageShared answers true, so the switch starts on and a single click must report false
    // exactly once.
    EXPECT_EQ(shared, std::vector<bool>{false});
    auto* mode = find<QComboBox>("agentFeedback");
    EXPECT_EQ(mode->currentText(), "Send automatically");
    EXPECT_TRUE(
        testing::labelText(*window, "agentFeedbackNote").startsWith("Your agent can report problems"));
    // The usage note speaks of usage data alone: no note says flows never leave while another sends them.
    for (const QLabel* label : find<QWidget>("privacy")->findChildren<QLabel*>())
        EXPECT_FALSE(label->text().contains(QStringLiteral("never leave"))) << label->text().toStdString();
    choose(mode, "Ask me first");
    EXPECT_EQ(defaults.string(PrivacySettings::agentFeedbackKey), "ask");
    EXPECT_TRUE(testing::labelText(*window, "agentFeedbackNote").startsWith("Reports your agent prepares"));
    for (const char* name : {"sendFeedback", "sentReports", "publicIssue"})
        find<QPushButton>(name)->click();
    // Comparing the whole list shows that each button reached its own callback, once and in the
    // order pressed.
    EXPECT_EQ(support, (std::vector<std::string>{"feedback", "sent", "issue"}));
}

// Qt decides when the application starts whether it serves the accessibility bus: before the fixture.
struct AccessibilityOn {
    // The final 1 overwrites a value already in the environment.
    AccessibilityOn() { setenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1", 1); }
};

// Bases are built from left to right, so the variable is set before the fixture asks for the
// application. Swapping them would set it too late.
class SettingsAccessibilityTest : private AccessibilityOn, public SettingsWindowTest {};

// The window reads as a window named by its title, so a screen reader finds it and presses its
// buttons; the reader runs while the window answers on this thread's event loop.
TEST_F(SettingsAccessibilityTest, ReadsAsAWindowWhoseButtonsAScreenReaderPresses) {
    // If an earlier test in this process already started the application, the variable came too
    // late; that is a matter of how the tests are run, so it skips rather than fails.
    if (!QTest::qWaitFor([] { return QAccessible::isActive(); }, 5000))
        GTEST_SKIP() << "this process started without the accessibility bus (run the test on its own)";
    open();
    QAccessibleInterface* read = QAccessible::queryAccessibleInterface(window.data());
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->role(), QAccessible::Window);
    EXPECT_EQ(read->text(QAccessible::Name), "Settings");

    // The script gets this process's id, the window's title and the button's text, which ends in
    // the single ellipsis character, not three dots.
    const std::vector<std::string> arguments{std::string(CLIPMOOR_SOURCE_DIR) + "/tests/x11/press-button.py",
                                             std::to_string(::getpid()), "Settings",
                                             "Show Welcome Window\u2026", "20"};
    // Runs on another thread because the script needs this process to answer while it works.
    // Waiting for it here directly would stop the event loop, and the two would wait for each
    // other until the 30 s timeout.
    auto pressing = std::async(std::launch::async, [arguments] {
        return Shell::run("/usr/bin/python3", arguments, {.timeout = std::chrono::seconds(30)});
    });
    // A zero wait only polls the future, so events keep flowing between polls. The limit of 40 s
    // is above the script's 30 s, so a script that hangs ends first and its output can be shown
    // below.
    ASSERT_TRUE(QTest::qWaitFor(
        [&pressing] { return pressing.wait_for(std::chrono::seconds(0)) == std::future_status::ready; },
        40000));
    const Shell::Result pressed = pressing.get();
    EXPECT_TRUE(pressed.succeeded()) << pressed.stdout << pressed.stderr;
    // The press may be handled a little after the script has exited, so the count is waited for.
    EXPECT_TRUE(testing::eventually([this] { return welcomes == 1; }));
}

// Light and dark switched with the window open: its hints and footers follow, as in a window built so.
TEST_F(SettingsWindowTest, FollowsTheAppearanceWhileOpen) {
    testing::expectFollowsAppearance(
        [this]() -> QWidget& {
            // Each call builds a new window and deletes the last, so a reference returned earlier
            // must not be used after the next call.
            open();
            return *window;
        },
        "settings/general");
}

}  // namespace
}  // namespace clipmoor
