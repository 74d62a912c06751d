#include <gtest/gtest.h>

#include "AppModels/commands/AppCommands.h"
#include "AppModels/library/LibraryTexts.h"
#include "AppModelsTestSupport.h"

namespace clipmoor {
namespace {

using namespace std::chrono;

class StillActivity final : public AgentActivity {
  public:
    std::optional<system_clock::time_point> last;
    std::optional<std::string> title;
    std::vector<std::string> captions;

    std::optional<system_clock::time_point> lastCallAt() const override { return last; }
    std::optional<std::string> takeTitle() const override { return title; }
    std::vector<std::string> steps() const override { return captions; }
    bool stopping() const override { return false; }
    std::optional<FinishedTake> lastTake() const override { return std::nullopt; }
    void stop() override {}
    Observers::Subscription observe(std::function<void()> observer) override {
        return observers.observe(std::move(observer));
    }
    Observers observers;
};

TEST(AgentStatusText, FilmingThenConnectedThenNot) {
    const system_clock::time_point now = system_clock::time_point(seconds(1'738'318'500));
    StillActivity activity;
    using State = AgentStatus::State;
    EXPECT_EQ(agentStatus(activity, now).state, State::notConnected);
    EXPECT_EQ(agentStatus(activity, now).subtitle, "Set up your coding agent");
    activity.last = now - seconds(599);
    EXPECT_EQ(agentStatus(activity, now).state, State::connected);
    EXPECT_EQ(agentStatus(activity, now).title, "Agent connected");
    activity.last = now - seconds(600);
    EXPECT_EQ(agentStatus(activity, now).state, State::notConnected);
    EXPECT_EQ(agentStatus(activity, now).subtitle.rfind("Last call ", 0), 0u);
    activity.last = now + seconds(30);
    EXPECT_EQ(agentStatus(activity, now).state, State::connected) << "a call in the future";
    activity.last = now - hours(5);
    activity.title = "";
    EXPECT_EQ(agentStatus(activity, now).state, State::filming);
    EXPECT_EQ(agentStatus(activity, now).title, "Agent is filming");
}

TEST(LiveBannerText, TitleInQuotesAndLatestStep) {
    StillActivity activity;
    activity.title = "";
    EXPECT_EQ(liveBannerTitle(activity), "Filming \u201C\u201D");
    EXPECT_EQ(liveBannerStep(activity), "Getting ready\u2026");
    activity.title = "Checkout";
    activity.captions = {"Open the app", "Add to basket"};
    EXPECT_EQ(liveBannerTitle(activity), "Filming \u201CCheckout\u201D");
    EXPECT_EQ(liveBannerStep(activity), "Add to basket");
}

TEST(TakeCardText, BadgeByFirstRuleThatApplies) {
    LibraryItem item;
    item.log = testing::takeLog("app", "take-20250101-090000", "t");
    item.log.clean = false;
    item.log.issues = {TakeIssue{"a", "Keyboard covers the button"}, TakeIssue{"b", "Screen did not change"}};
    item.exported = true;
    ASSERT_TRUE(takeBadge(item));
    EXPECT_EQ(takeBadge(item)->text, "Check");
    EXPECT_EQ(takeBadge(item)->help, "Keyboard covers the button\nScreen did not change");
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
    const system_clock::time_point now = system_clock::time_point(seconds(1'738'318'500));
    LibraryItem item;
    item.log = testing::takeLog("app", "take-20250101-090000", "t");
    item.projectName = "Shop";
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
    commands.withdraw(&backs);
    EXPECT_FALSE(commands.canReload());
    EXPECT_EQ(reloads, 1);
    EXPECT_EQ(backs, 1);
    EXPECT_EQ(told, 3);
}

}  // namespace
}  // namespace clipmoor
