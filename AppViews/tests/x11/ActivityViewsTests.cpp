#include <gtest/gtest.h>
#include <unistd.h>

#include <QAction>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <algorithm>

#include "AppViews/activity/ActivityPage.h"
#include "AppViews/activity/AgentTray.h"
#include "AppViews/kit/KitColors.h"
#include "AppViews/kit/KitWidgets.h"
#include "AppearanceTestSupport.h"
#include "PanelsTestSupport.h"

namespace clipmoor {
namespace {

using namespace std::chrono;
using testing::failed;
using testing::finished;
using testing::labelText;
using testing::started;
using testing::with;

const JSONValue checkout = with("title", "Checkout & <b>pay</b>");

class ActivityPageTest : public ::testing::Test, protected testing::PanelsFixture {
  protected:
    std::vector<std::string> openedTakes;
    int setUps = 0;
    std::vector<std::function<void()>> stops;
    std::unique_ptr<ActivityPage> page;

    void open() {
        page = std::make_unique<ActivityPage>(
            activity, main, clock, true,
            ActivityPage::Actions{.openTake = [this](const std::string& id) { openedTakes.push_back(id); },
                                  .setUp = [this] { ++setUps; }});
        page->resize(760, 640);
        page->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(page.get()));
    }
    QPushButton* button(const char* name) const { return page->findChild<QPushButton*>(name); }
    bool shown(const char* name) const {
        auto* widget = page->findChild<QWidget*>(name);
        return widget && widget->isVisible();
    }
    void finishTake(const std::string& id) {
        record({finished("start_take", with("title", "Onboarding")),
                finished("end_take", JSONValue::Object{}, with("take_id", id))});
    }
};

// The idle card reads the connection and offers the last take or the set-up, as the last call's
// age and the take finished in this run say; the 10 s refresh moves it on while shown.
TEST_F(ActivityPageTest, IdleCardFollowsTheLastCallAndTheLastTake) {
    open();
    EXPECT_EQ(labelText(*page, "agentStatus"), "No agent connected yet");
    EXPECT_TRUE(labelText(*page, "agentExplanation").contains("Connect an agent once"));
    EXPECT_TRUE(shown("setUpAgent"));
    EXPECT_TRUE(button("setUpAgent")->isDefault()) << "alone, the set-up button is the prominent one";
    EXPECT_TRUE(testing::looksProminent(*button("setUpAgent")));
    EXPECT_FALSE(shown("openLastTake"));
    EXPECT_FALSE(shown("recent")) << "no Recent section before the first finished call";
    testing::areaShot(*page, "activity", "fresh");
    button("setUpAgent")->click();
    EXPECT_EQ(setUps, 1);

    record({finished("doctor")});
    EXPECT_EQ(labelText(*page, "agentStatus"), "Agent connected");
    EXPECT_EQ(page->findChild<kit::StatusDot*>("statusDot")->color(), kit::brand(page->palette()));
    EXPECT_FALSE(shown("setUpAgent"));
    EXPECT_TRUE(labelText(*page, "agentExplanation").contains("shows up here live"));

    finishTake("take-1");
    ASSERT_TRUE(shown("openLastTake"));
    EXPECT_EQ(button("openLastTake")->text(), QString::fromUtf8("Open \u201COnboarding\u201D"));
    EXPECT_TRUE(button("openLastTake")->isDefault());
    EXPECT_TRUE(testing::looksProminent(*button("openLastTake")));
    button("openLastTake")->click();
    EXPECT_EQ(openedTakes, std::vector<std::string>{"take-1"});
    testing::areaShot(*page, "activity", "connected-last-take");

    // 590 s after the last call it still counts; the tick past 600 s turns it idle, with no report.
    advance(seconds(590));
    EXPECT_EQ(labelText(*page, "agentStatus"), "Agent connected");
    advance(seconds(10));
    EXPECT_EQ(labelText(*page, "agentStatus"), "Agent idle");
    EXPECT_EQ(page->findChild<kit::StatusDot*>("statusDot")->color(), QColor(Qt::gray));
    ASSERT_TRUE(shown("setUpAgent"));
    EXPECT_FALSE(button("setUpAgent")->isDefault()) << "beside the Open button it is the plain one";
    EXPECT_FALSE(testing::looksProminent(*button("setUpAgent")));
    EXPECT_TRUE(testing::looksProminent(*button("openLastTake")));
}

// The live card follows the take: step 1 until a caption, the running tool's spinner, the newest
// caption, the elapsed time; agent text shows as written.
TEST_F(ActivityPageTest, LiveCardFollowsTheTakeStepByStep) {
    open();
    EXPECT_EQ(labelText(*page, "pageTitle"), "Activity");
    EXPECT_EQ(labelText(*page, "pageSubtitle"), "");
    const int cardTop = page->findChild<QWidget*>("idleCard")->mapTo(page.get(), QPoint()).y();
    record({finished("prepare_macos", JSONValue::Object{}, with("app", "Shop & Co")),
            finished("start_take", checkout)});
    ASSERT_TRUE(shown("liveTakeCard"));
    EXPECT_FALSE(shown("idleCard"));
    EXPECT_EQ(page->subtitle(), "Recording");
    EXPECT_EQ(labelText(*page, "pageSubtitle"), "Recording");
    EXPECT_EQ(page->findChild<QWidget*>("liveTakeCard")->mapTo(page.get(), QPoint()).y(), cardTop)
        << "the subtitle's line is kept while empty";
    EXPECT_EQ(labelText(*page, "liveTakeTitle"), "Checkout & <b>pay</b>");
    EXPECT_EQ(page->findChild<QLabel*>("liveTakeTitle")->textFormat(), Qt::PlainText);
    EXPECT_EQ(labelText(*page, "liveAppName"), "Shop & Co");
    EXPECT_EQ(labelText(*page, "stepNumber"), "STEP 1");
    EXPECT_EQ(labelText(*page, "stepCaption"), QString::fromUtf8("Getting the app ready\u2026"));
    EXPECT_FALSE(shown("toolSpinner"));

    record({started("tap")});
    EXPECT_TRUE(shown("toolSpinner")) << "a call in flight";
    record({finished("tap", with("caption", "Open the basket")),
            finished("tap", with("caption", "Add a hat")), finished("type_text", with("caption", "Pay"))});
    EXPECT_FALSE(shown("toolSpinner"));
    EXPECT_EQ(labelText(*page, "stepNumber"), "STEP 3");
    EXPECT_EQ(labelText(*page, "stepCaption"), "Pay");

    advance(seconds(65));
    EXPECT_EQ(labelText(*page, "elapsed"), "1:05");
    testing::areaShot(*page, "activity", "recording");
    EXPECT_EQ(page->subtitle(), "Recording");

    record({finished("end_take", JSONValue::Object{}, with("take_id", "take-1"))});
    EXPECT_EQ(labelText(*page, "pageSubtitle"), "") << "no subtitle between takes";
    EXPECT_TRUE(page->subtitle().isEmpty());
}

// Ctrl+. stops the take once; the button stays disabled until the stop returns, also when the
// take goes on recording because the stop failed.
TEST_F(ActivityPageTest, StopTakeRunsOnceUntilTheStopReturns) {
    activity.setStopTake([this](std::function<void()> done) { stops.push_back(std::move(done)); });
    open();
    record({finished("start_take", checkout)});
    page->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(page.get()));
    QTest::keyClick(page.get(), Qt::Key_Period, Qt::ControlModifier);
    ASSERT_TRUE(testing::eventually([this] { return stops.size() == 1; }));
    QApplication::processEvents();
    EXPECT_FALSE(button("stopTake")->isEnabled());
    QTest::keyClick(page.get(), Qt::Key_Period, Qt::ControlModifier);
    button("stopTake")->click();
    QApplication::processEvents();
    EXPECT_EQ(stops.size(), 1u) << "no second stop while one runs";

    stops.front()();
    ASSERT_TRUE(testing::eventually([this] { return button("stopTake")->isEnabled(); }));
    EXPECT_TRUE(shown("liveTakeCard")) << "the failed stop leaves the take recording";
}

// Each finished call is a row, newest first, a divider between rows only; a failed one carries its
// detail in the warning colour; names are titled.
TEST_F(ActivityPageTest, RecentRowsShowEachFinishedCall) {
    open();
    record({finished("doctor"), failed("tap", "No element <Pay> on screen"), finished("observe_screen")});
    ASSERT_TRUE(shown("recent"));
    const auto rows = page->findChildren<QWidget*>("activityRow");
    ASSERT_EQ(rows.size(), 3);
    QStringList names;
    for (QWidget* row : rows)
        names << row->accessibleName();
    EXPECT_TRUE(names[1].contains("No element <Pay> on screen")) << names.join(" | ").toStdString();
    EXPECT_TRUE(names[1].endsWith("failed"));
    EXPECT_TRUE(names[0].startsWith(QString::fromStdString(ActivityMonitor::toolTitle("observe_screen"))));
    auto* detail = rows[1]->findChild<QLabel*>("activityDetail");
    ASSERT_NE(detail, nullptr);
    EXPECT_EQ(detail->palette().color(QPalette::WindowText), kit::warningText(page->palette()));
    EXPECT_EQ(rows[0]->findChild<QLabel*>("activityDetail"), nullptr)
        << "a call without detail: its title alone";
    EXPECT_EQ(page->findChild<QWidget*>("recentList")->findChildren<QWidget*>("divider").size(), 2)
        << "two dividers";
    // Rows added to a shown list show at the next turn of the event loop.
    ASSERT_TRUE(testing::eventually([&rows] {
        return std::all_of(rows.begin(), rows.end(), [](const QWidget* row) { return row->isVisible(); });
    }));
    testing::areaShot(*page, "activity", "recent");
}

// Light and dark switched with the page open: the idle card and the Recent rows follow, as in a page
// built so.
TEST_F(ActivityPageTest, FollowsTheAppearanceWhileOpen) {
    record({finished("doctor"), failed("tap", "No element <Pay> on screen"), finished("observe_screen")});
    testing::expectFollowsAppearance(
        [this]() -> QWidget& {
            open();
            return *page;
        },
        "activity/recent");
}

TEST(ActivityElapsed, HoursAreAFieldOfTheirOwn) {
    const std::vector<std::pair<int, std::string>> cases{
        {0, "0:00"}, {65, "1:05"}, {3599, "59:59"}, {3600, "1:00:00"}, {3725, "1:02:05"}, {-3, "0:00"}};
    for (const auto& [secondsIn, text] : cases)
        EXPECT_EQ(elapsedText(seconds(secondsIn)), text) << secondsIn;
}

class AgentTrayTest : public ::testing::Test, protected testing::PanelsFixture {
  protected:
    int libraries = 0;
    int setUps = 0;
    int feedbacks = 0;
    std::unique_ptr<AgentTray> tray;

    void make(const QString& name = QStringLiteral("Clipmoor Dev")) {
        tray = std::make_unique<AgentTray>(activity, clock, name,
                                           AgentTray::Actions{.openLibrary = [this] { ++libraries; },
                                                              .setUp = [this] { ++setUps; },
                                                              .sendFeedback = [this] { ++feedbacks; },
                                                              .openSettings = {},
                                                              .quit = {}});
    }
    // The menu as lines: "-" for a separator, "(x)" around a line that cannot be chosen.
    QStringList lines() {
        Q_EMIT tray->menu().aboutToShow();
        QStringList out;
        for (QAction* action : tray->menu().actions())
            out << (action->isSeparator() ? QStringLiteral("-")
                    : action->isEnabled() ? action->text()
                                          : QStringLiteral("(") + action->text() + QStringLiteral(")"));
        return out;
    }
    QAction* action(const QString& text) {
        for (QAction* candidate : tray->menu().actions())
            if (candidate->text() == text)
                return candidate;
        return nullptr;
    }
};

// Idle: the 600 s rule decides the first line (599 s connected, 600 s not), the last take follows;
// the ways back into the app are always there.
TEST_F(AgentTrayTest, IdleMenuTellsTheConnectionAndTheLastTake) {
    make();
    EXPECT_EQ(lines(), (QStringList{"(No agent connected)", "-", "Open Clipmoor", "Set Up an Agent\u2026",
                                    "Send Feedback\u2026", "-", "Settings\u2026", "Quit Clipmoor"}));
    EXPECT_EQ(tray->icon().toolTip(), "Clipmoor Dev");
    record({finished("start_take", with("title", "R&D tour")),
            finished("end_take", JSONValue::Object{}, with("take_id", "t1"))});
    advance(seconds(599));
    EXPECT_EQ(lines().mid(0, 2), (QStringList{"(Agent connected)", "(Last take: R&&D tour)"}));
    advance(seconds(1));
    EXPECT_EQ(lines().front(), "(No agent connected)");

    action("Open Clipmoor")->trigger();
    action(QString::fromUtf8("Set Up an Agent\u2026"))->trigger();
    action(QString::fromUtf8("Send Feedback\u2026"))->trigger();
    EXPECT_EQ(std::tuple(libraries, setUps, feedbacks), std::tuple(1, 1, 1));
}

// Recording: the title in curly quotes (empty too), the step line only with captions, Stop Take
// disabled while stopping; the icon's label says it records.
TEST_F(AgentTrayTest, RecordingMenuFollowsTheTakeAndStopsItOnce) {
    std::vector<std::function<void()>> stops;
    activity.setStopTake([&stops](std::function<void()> done) { stops.push_back(std::move(done)); });
    make();
    record({finished("start_take", with("title", ""))});
    EXPECT_EQ(lines().mid(0, 2), (QStringList{"(Recording \u201C\u201D)", "Stop Take"}));
    EXPECT_EQ(tray->icon().toolTip(), "Clipmoor Dev, recording");
    EXPECT_EQ(tray->label(), "Clipmoor Dev, recording");

    record({finished("tap", with("caption", "One")), finished("tap", with("caption", "Two")),
            finished("tap", with("caption", std::string(300, 'x') + " & more"))});
    const QStringList recording = lines();
    ASSERT_GE(recording.size(), 3);
    EXPECT_TRUE(recording[1].startsWith("(Step 3: xxx")) << recording[1].toStdString();
    EXPECT_LE(recording[1].size(), 64) << "one elided line";

    action("Stop Take")->trigger();
    QApplication::processEvents();
    EXPECT_EQ(stops.size(), 1u);
    EXPECT_EQ(lines()[2], "(Stop Take)") << "disabled while stopping";
    stops.front()();
    QApplication::processEvents();
    EXPECT_EQ(lines()[2], "Stop Take");
}

// What a desktop panel reads of the item over the session bus: the tooltip, the menu's labels and
// enabled flags; choosing Stop Take there stops the take once.
TEST_F(AgentTrayTest, PanelReadsTheItemAndStopsTheTakeOverTheBus) {
    std::vector<std::function<void()>> stops;
    activity.setStopTake([&stops](std::function<void()> done) { stops.push_back(std::move(done)); });
    make();
    record({finished("start_take", with("title", "R&D tour")), finished("tap", with("caption", "Open"))});
    const auto panel = [this](const std::string& click = {}) {
        const std::string output = (folder.path() / "panel.json").string();
        std::vector<std::string> arguments{std::string(CLIPMOOR_SOURCE_DIR) + "/tests/x11/tray-menu.py",
                                           std::to_string(::getpid()), output};
        if (!click.empty())
            arguments.push_back(click);
        // The item answers on this thread's event loop while the panel asks.
        const auto reader = ChildProcess::spawn("/usr/bin/python3", arguments, {});
        EXPECT_TRUE(testing::eventually([&reader] { return !reader->isRunning(); }));
        QFile file(QString::fromStdString(output));
        EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << "the panel found no item";
        const QJsonObject read = QJsonDocument::fromJson(file.readAll()).object();
        QStringList lines{read["tooltip"].toString()};
        for (const QJsonValue entry : read["items"].toArray()) {
            const QJsonObject item = entry.toObject();
            lines << (item["separator"].toBool() ? QStringLiteral("-")
                      : item["enabled"].toBool() ? item["label"].toString()
                                                 : "(" + item["label"].toString() + ")");
        }
        return lines;
    };
    // dbusmenu marks a mnemonic with "_": Qt sends the doubled "&" as "_&", which a panel shows as "&".
    const QStringList recording = panel();
    ASSERT_GE(recording.size(), 4) << recording.join(" | ").toStdString();
    EXPECT_EQ(recording.mid(0, 4),
              (QStringList{"Clipmoor Dev, recording", "(Recording \u201CR_&D tour\u201D)", "(Step 1: Open)",
                           "Stop Take"}))
        << recording.join(" | ").toStdString();

    panel("Stop Take");
    ASSERT_TRUE(testing::eventually([&stops] { return stops.size() == 1; }));
    EXPECT_EQ(panel()[3], "(Stop Take)") << "disabled while the stop runs";
    stops.front()();
    QApplication::processEvents();
    record({finished("end_take", JSONValue::Object{}, with("take_id", "t1"))});
    EXPECT_EQ(panel().mid(0, 3),
              (QStringList{"Clipmoor Dev", "(Agent connected)", "(Last take: R_&D tour)"}));
    EXPECT_EQ(stops.size(), 1u);
}

}  // namespace
}  // namespace clipmoor
