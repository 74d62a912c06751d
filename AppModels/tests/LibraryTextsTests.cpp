/*
 * Checks the short texts of the library window and the state of the menu commands, with no window
 * open. Agent texts are read from an activity monitor that is fed tool calls under a clock moved
 * by hand; card texts are read from a LibraryItem changed step by step. The command tests publish
 * and withdraw actions as windows would, and count the notices. Where a text holds a relative
 * time, just its fixed beginning is compared.
 */
#include <gtest/gtest.h>

#include <memory>

#include "AppModels/commands/AppCommands.h"
#include "AppModels/library/LibraryTexts.h"
#include "AppModels/undo/UndoManager.h"
#include "AppModelsTestSupport.h"
#include "DemoCoreTesting/ManualClock.h"
#include "TestSupport/TemporaryFolder.h"

namespace clipmoor {
namespace {

using namespace std::chrono;

// The app's activity monitor, fed the router's reports as an agent's calls would make them.
class ActivityFixture {
  public:
    // Declared in the order of use: the defaults file lies in the folder, and the monitor is given
    // both the defaults and the clock.
    testing::TemporaryFolder folder;
    testing::ManualClock clock;
    UserDefaults defaults{folder.path() / "defaults.json"};
    ActivityMonitor activity{defaults, clock};

    // Reports a start and then a finish with the same arguments, so no call is still running when
    // it returns. Arguments and result are JSON text.
    void call(const std::string& tool, const std::string& arguments = "{}",
              const std::string& result = "{}") {
        activity.record(ToolActivity{ToolActivity::Kind::started, tool, JSONValue::parse(arguments), {}, {}});
        activity.record(ToolActivity{
            ToolActivity::Kind::finished, tool, JSONValue::parse(arguments), JSONValue::parse(result), {}});
    }
};

TEST(AgentStatusText, FilmingThenConnectedThenNot) {
    ActivityFixture fixture;
    using State = AgentStatus::State;
    EXPECT_EQ(agentStatus(fixture.activity, fixture.clock.now()).state, State::notConnected);
    EXPECT_EQ(agentStatus(fixture.activity, fixture.clock.now()).subtitle, "Set up your coding agent");
    fixture.call("doctor");
    // The agent counts as connected for less than 600 s after its last call: at 599 s it still is,
    // and one more second ends it.
    fixture.clock.advance(seconds(599));
    EXPECT_EQ(agentStatus(fixture.activity, fixture.clock.now()).state, State::connected);
    EXPECT_EQ(agentStatus(fixture.activity, fixture.clock.now()).title, "Agent connected");
    fixture.clock.advance(seconds(1));
    EXPECT_EQ(agentStatus(fixture.activity, fixture.clock.now()).state, State::notConnected);
    // rfind with position 0 matches at the start of the text alone, so this checks the prefix and
    // leaves the time after it open.
    EXPECT_EQ(agentStatus(fixture.activity, fixture.clock.now()).subtitle.rfind("Last call ", 0), 0u);
    // No later call ends this take, so it stays open. An open take outranks the age of the last
    // call, and even 5 hours later the state is filming.
    fixture.call("start_take", R"({"title": "Checkout"})");
    fixture.clock.advance(hours(5));
    EXPECT_EQ(agentStatus(fixture.activity, fixture.clock.now()).state, State::filming);
    EXPECT_EQ(agentStatus(fixture.activity, fixture.clock.now()).title, "Agent is filming");
}

TEST(LiveBannerText, TitleInQuotesAndLatestStep) {
    ActivityFixture fixture;
    // An empty title is still shown as a pair of quotes, and with no caption reported yet the step
    // falls back to a waiting text.
    fixture.call("start_take", R"({"title": ""})");
    EXPECT_EQ(liveBannerTitle(fixture.activity), "Filming \u201C\u201D");
    EXPECT_EQ(liveBannerStep(fixture.activity), "Getting ready\u2026");
    // A new start_take replaces the title of the one before. Of the captions that follow, the
    // latest is shown.
    fixture.call("start_take", R"({"title": "Checkout"})");
    fixture.call("tap", R"({"caption": "Open the app"})");
    fixture.call("tap", R"({"caption": "Add to basket"})");
    EXPECT_EQ(liveBannerTitle(fixture.activity), "Filming \u201CCheckout\u201D");
    EXPECT_EQ(liveBannerStep(fixture.activity), "Add to basket");
}

TEST(TakeCardText, BadgeByFirstRuleThatApplies) {
    LibraryItem item;
    item.log = testing::takeLog("app", "take-20250101-090000", "t");
    // Several badges could apply at once, and the test takes away the winning reason each time.
    // The order it finds is Check, Exported, Replay, Imported, then none.
    item.log.clean = false;
    item.log.issues = {TakeIssue{"a", "Keyboard covers the button"}, TakeIssue{"b", "Screen did not change"}};
    item.exported = true;
    ASSERT_TRUE(takeBadge(item));
    EXPECT_EQ(takeBadge(item)->text, "Check");
    EXPECT_EQ(takeBadge(item)->help, "Keyboard covers the button\nScreen did not change");
    // The issues stay in the list, so it is the clean flag and not the list that decides on
    // "Check".
    item.log.clean = true;
    EXPECT_EQ(takeBadge(item)->text, "Exported");
    item.exported = false;
    item.log.replayOf = "take-1";
    item.log.importedFrom = "/tmp/x.mov";
    EXPECT_EQ(takeBadge(item)->text, "Replay");
    item.log.replayOf.reset();
    EXPECT_EQ(takeBadge(item)->text, "Imported");
    item.log.importedFrom.reset();
    EXPECT_FALSE(takeBadge(item));
}

TEST(TakeCardText, SubtitleParts) {
    // A fixed moment, 2025-01-31 10:15 UTC, handed to takeSubtitle() so that its relative date
    // does not depend on the day the test runs.
    const system_clock::time_point now = system_clock::time_point(seconds(1'738'318'500));
    LibraryItem item;
    item.log = testing::takeLog("app", "take-20250101-090000", "t");
    item.projectName = "Shop";
    // With no created time the subtitle has no date part. The flag decides whether the project
    // name leads.
    EXPECT_EQ(takeSubtitle(item, false, now), "0 steps");
    item.log.steps.push_back(TakeStep{});
    EXPECT_EQ(takeSubtitle(item, true, now), "Shop \u00B7 1 step");
    item.log.steps.push_back(TakeStep{});
    item.created = now - hours(48);
    EXPECT_EQ(takeSubtitle(item, false, now).rfind("2 steps \u00B7 ", 0), 0u);
    EXPECT_EQ(takeCountText(1), "1 take");
    EXPECT_EQ(takeCountText(0), "0 takes");
    EXPECT_EQ(takeCountText(12), "12 takes");
}

TEST(AppCommandsState, ItemsFollowWhatTheFocusedWindowPublishes) {
    AppCommands commands;
    int told = 0;
    int reloads = 0;
    int backs = 0;
    const auto subscription = commands.observe([&] { ++told; });
    EXPECT_FALSE(commands.canReload());
    // The address passed first stands for the window that publishes; the two counters serve as two
    // different windows. The empty second action means there is no way back, so canGoBack() is
    // false and back() does nothing.
    commands.publish(&reloads, LibraryActions{[&] { ++reloads; }, {}}, std::nullopt);
    EXPECT_TRUE(commands.canReload());
    EXPECT_FALSE(commands.canGoBack());
    commands.back();
    commands.reload();
    commands.publish(&backs, LibraryActions{[&] { ++reloads; }, [&] { ++backs; }}, EditorActions{});
    commands.withdraw(&reloads);  // another window published since: nothing changes
    EXPECT_TRUE(commands.canReload());
    EXPECT_TRUE(commands.canGoBack());
    EXPECT_TRUE(commands.hasEditor());
    commands.back();
    commands.togglePlay();  // an editor without actions yet does nothing
    // This address is the one that published last, so its withdrawal does clear the commands.
    commands.withdraw(&backs);
    EXPECT_FALSE(commands.canReload());
    EXPECT_EQ(reloads, 1);
    EXPECT_EQ(backs, 1);
    // Two publishes and the last withdrawal. The withdrawal by the earlier window changed nothing
    // and must not notify.
    EXPECT_EQ(told, 3);
}

TEST(AppCommandsState, TheEditMenuFollowsTheFocusedEditorsHistoryAndNotPastItsEnd) {
    AppCommands commands;
    int told = 0;
    const auto subscription = commands.observe([&] { ++told; });
    auto first = std::make_shared<UndoManager>();
    auto second = std::make_shared<UndoManager>();
    commands.publish(&first, std::nullopt, EditorActions{.undoManager = first});
    EXPECT_EQ(commands.undoManager(), first);
    // Another window's editor: the items change although an editor was there before.
    commands.publish(&second, std::nullopt, EditorActions{.undoManager = second});
    EXPECT_EQ(commands.undoManager(), second);
    EXPECT_EQ(told, 2);
    // The test held the only owning pointer, so the commands must not keep the history alive: once
    // its editor lets go, they return null instead of a stale history.
    second.reset();
    EXPECT_EQ(commands.undoManager(), nullptr);
}

}  // namespace
}  // namespace clipmoor
