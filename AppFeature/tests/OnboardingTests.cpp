/*
 * Covers the onboarding steps, the row that shows whether an agent is connected, and the
 * permission rows, all without a window. Onboarding keeps its completion and first-view marks in a
 * UserDefaults file that outlives the object, so a test opens a second one to stand for a later
 * launch. The connection row and the permission list refresh only between shown() and hidden().
 * The row reads recorded tool activity, while the list probes on a worker pool and takes its
 * answers through a queue that the test drains.
 */
#include <gtest/gtest.h>

#include <atomic>

#include "AppFeature/onboarding/ConnectionStatus.h"
#include "AppFeature/onboarding/Onboarding.h"
#include "AppFeature/onboarding/Permissions.h"
#include "AppTestSupport.h"
#include "MacDriver/MacPermissions.h"
#include "Telemetry/InstallState.h"
#include "Telemetry/TelemetryEvent.h"

using namespace clipmoor;
using namespace std::chrono_literals;

namespace {

// Holds what outlives a single Onboarding: the store on disk, the event log and the count of
// closes. The folder comes before defaults because the store's path is built from it.
struct Welcome {
    test::TempFolder folder;
    UserDefaults defaults{folder.path() / "defaults.json"};
    std::vector<std::string> events;
    int closes = 0;

    // Each call makes a new Onboarding over the same store. Its callbacks capture this, so the
    // Welcome must stay in place and outlive it.
    Onboarding open() {
        return Onboarding(Onboarding::Environment{
            defaults,
            [this](OnboardingStep step, std::string_view action, bool isFirst) {
                events.push_back(std::string(json::toString(step)) + " " + std::string(action) +
                                 (isFirst ? " first" : ""));
            },
            [this](const std::string& key) { return TelemetryState::markFirst(key, defaults); },
            [this] { ++closes; }});
    }
    // The step, its buttons and the indicator, as the window shows them.
    static std::string bar(const Onboarding& onboarding) {
        return onboarding.indicatorLabel() + (onboarding.showsBack() ? " | Back" : "") +
               (onboarding.showsSkip() ? " | Skip" : "") + " | " + std::string(onboarding.mainButtonTitle());
    }
};

}  // namespace

// Only a whole number that matches a step is taken, and 1.0 counts as 1. Numbers out of range,
// fractions, strings and booleans all fall back to the welcome step.
TEST(Onboarding, OpensOnTheDebugStepOnlyWhenItNamesOne) {
    const std::vector<std::pair<std::optional<JSONValue>, OnboardingStep>> cases{
        {std::nullopt, OnboardingStep::welcome},   {JSONValue(2), OnboardingStep::permissions},
        {JSONValue(1.0), OnboardingStep::agent},   {JSONValue(7), OnboardingStep::welcome},
        {JSONValue(-1), OnboardingStep::welcome},  {JSONValue(1.5), OnboardingStep::welcome},
        {JSONValue("2"), OnboardingStep::welcome}, {JSONValue(true), OnboardingStep::welcome},
    };
    for (const auto& [stored, step] : cases) {
        SCOPED_TRACE(stored ? stored->jsonString() : "none");
        Welcome welcome;
        welcome.defaults.set(Onboarding::debugStepKey, stored);
        EXPECT_EQ(welcome.open().step(), step);
    }
}

// The buttons of each step, the events each press sends, and the end of onboarding, which only the
// last step's main button records; a step's first view is first once, across launches.
TEST(Onboarding, ButtonsMoveBetweenStepsAndOnlyTheLastOneCompletes) {
    Welcome welcome;
    {
        Onboarding onboarding = welcome.open();
        onboarding.shown();
        EXPECT_EQ(Welcome::bar(onboarding), "Step 1 of 3: Welcome | Get Started");
        // There is no step before the first, so the step stays, yet the press is still reported as
        // "welcome back".
        onboarding.back();
        EXPECT_EQ(onboarding.step(), OnboardingStep::welcome);
        onboarding.advance();
        EXPECT_EQ(Welcome::bar(onboarding), "Step 2 of 3: Connect | Back | Skip | Continue");
        // Going back and forward again visits both steps a second time, which is what puts the
        // views without "first" into the log.
        onboarding.back();
        onboarding.advance();
        onboarding.skip();
        EXPECT_EQ(Welcome::bar(onboarding), "Step 3 of 3: Permissions | Back | Start Using Clipmoor");
        // Skipping on the last step reports its event but neither moves, completes onboarding nor
        // closes the window; the main button below does the last two.
        onboarding.skip();
        EXPECT_EQ(onboarding.step(), OnboardingStep::permissions);
        EXPECT_FALSE(Onboarding::completed(welcome.defaults));
        EXPECT_EQ(welcome.closes, 0);
        onboarding.advance();
    }
    EXPECT_TRUE(Onboarding::completed(welcome.defaults));
    EXPECT_EQ(welcome.closes, 1);
    // A press that moves logs the action on the step it leaves, then the view of the step it
    // enters: skipping the agent step gives "agent skipped", then "permissions viewed first". A
    // press that does not move logs only its action. Only views carry the "first" mark.
    EXPECT_EQ(welcome.events, (std::vector<std::string>{
                                  "welcome viewed first",
                                  "welcome back",
                                  "welcome completed",
                                  "agent viewed first",
                                  "agent back",
                                  "welcome viewed",
                                  "welcome completed",
                                  "agent viewed",
                                  "agent skipped",
                                  "permissions viewed first",
                                  "permissions skipped",
                                  "permissions completed",
                              }));

    welcome.events.clear();
    // The debug step applies even though onboarding is already completed in this store, so the
    // second launch opens on the agent step.
    welcome.defaults.set(Onboarding::debugStepKey, JSONValue(1));
    Onboarding again = welcome.open();
    again.shown();
    again.back();
    EXPECT_EQ(welcome.events, (std::vector<std::string>{"agent viewed", "agent back", "welcome viewed"}))
        << "a later launch views no step for the first time";
}

// Leaving the window any other way keeps onboarding open for the next launch; an unwritable store
// still lets the last button close the window.
TEST(Onboarding, ClosingEarlyOrAnUnwritableStoreLeavesItUnfinished) {
    Welcome welcome;
    {
        Onboarding onboarding = welcome.open();
        onboarding.shown();
        onboarding.advance();
    }
    EXPECT_FALSE(Onboarding::completed(welcome.defaults));

    // The store's parent is a regular file, so no folder or file can be made below it. This fails
    // for every user, even one whom permission bits would not stop.
    std::ofstream(welcome.folder.path() / "blocker") << "a file where a folder should be";
    UserDefaults unwritable(welcome.folder.path() / "blocker" / "defaults.json");
    int closes = 0;
    // The event and first-view callbacks are null, so the three presses also check that Onboarding
    // runs without them.
    Onboarding onboarding(Onboarding::Environment{unwritable, nullptr, nullptr, [&closes] { ++closes; }});
    onboarding.shown();
    onboarding.advance();
    onboarding.advance();
    EXPECT_NO_THROW(onboarding.advance());
    EXPECT_EQ(closes, 1);
    EXPECT_FALSE(Onboarding::completed(unwritable));
}

// The row turns green within 2 s of the first call, stays so for 600 s, and polls only while shown.
TEST(ConnectionStatus, FollowsTheLastCallWhileShown) {
    // The call is recorded at 0.5 s on the manual clock, and the ages checked further down count
    // from there.
    test::TempFolder folder;
    test::ManualClock clock{test::appEpoch};
    UserDefaults defaults(folder.path() / "defaults.json");
    ActivityMonitor activity(defaults, clock);
    ConnectionStatusModel row(activity, clock);
    int notices = 0;
    Observers::Subscription subscription = row.observe([&notices] { ++notices; });
    row.shown();
    EXPECT_FALSE(row.status().connected);
    EXPECT_EQ(row.status().headline(), "Waiting for your agent…");
    EXPECT_EQ(row.status().detail("now"),
              "Ask it: “Check that Clipmoor is connected.” This turns green on its first call.");

    clock.advance(500ms);
    activity.record(ToolActivity{ToolActivity::Kind::started, "doctor", JSONValue::Object{}, {}, {}});
    // Recording the call does not turn the row green by itself; the status changes at a later
    // refresh.
    EXPECT_FALSE(row.status().connected);
    clock.advance(1500ms);
    EXPECT_TRUE(row.status().connected) << "within 2 s";
    EXPECT_EQ(row.status().headline(), "Agent connected");
    // The caller supplies the age text. The call is really 1.5 s old here, and the row only puts
    // the given words into its sentence.
    EXPECT_EQ(row.status().detail("10 seconds ago"), "Clipmoor answered its last call 10 seconds ago.");
    // The clock now stands at 600 s and the call is 599.5 s old, just inside the limit. The next 2
    // s take it past 600 s with room for a refresh to notice.
    clock.advance(598s);
    EXPECT_TRUE(row.status().connected) << "599.5 s after the call";
    clock.advance(2s);
    EXPECT_FALSE(row.status().connected) << "601.5 s after the call";

    row.hidden();
    // Counted after hidden(), so a notice sent by hiding itself would not upset the comparison.
    const int seen = notices;
    clock.advance(60s);
    EXPECT_EQ(notices, seen) << "no refresh while hidden";
    // With no timer left on the clock, nothing can wake the row until it is shown again.
    EXPECT_EQ(clock.pending(), 0u);
}

TEST(Permissions, RowsSayWhatIsMissingAndWhetherAskingCanGrantIt) {
    struct Case {
        const char* name;
        std::vector<DesktopGap> gaps;
        bool accessibility;
        bool screenRecording;
        bool accessibilityDocs;
        bool screenRecordingDocs;
    };
    // A gap closes the row it belongs to, and Wayland closes both. The docs open for gaps that a
    // request cannot mend; accessibilityOff can be switched on by asking, so its row keeps the
    // docs closed.
    const std::vector<Case> cases{
        {"everything there", {}, true, true, false, false},
        {"no Composite", {DesktopGap::noComposite}, true, false, false, true},
        {"accessibility off", {DesktopGap::accessibilityOff}, false, true, false, false},
        {"no bus and no XTEST",
         {DesktopGap::noAccessibilityBus, DesktopGap::noXTest},
         false,
         true,
         true,
         false},
        {"Wayland", {DesktopGap::wayland}, false, false, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<PermissionRow> rows = permissionRows(c.gaps);
        // Later lines index both rows, so a wrong count has to stop the test here.
        ASSERT_EQ(rows.size(), 2u);
        EXPECT_EQ(rows[0].permission, Permission::accessibility);
        EXPECT_EQ(rows[1].permission, Permission::screenRecording);
        EXPECT_EQ(rows[0].granted, c.accessibility);
        EXPECT_EQ(rows[1].granted, c.screenRecording);
        EXPECT_EQ(rows[0].opensDocs, c.accessibilityDocs);
        EXPECT_EQ(rows[1].opensDocs, c.screenRecordingDocs);
        for (const PermissionRow& row : rows)
            EXPECT_EQ(row.missing.empty(), row.granted);
    }
    // Two gaps on one row are both told, joined by a space.
    const std::vector<PermissionRow> two =
        permissionRows({DesktopGap::noAccessibilityBus, DesktopGap::noXTest});
    EXPECT_EQ(two[0].missing, gapText(DesktopGap::noAccessibilityBus) + " " + gapText(DesktopGap::noXTest));
}

namespace {

// A desktop whose extensions and accessibility bus the test switches.
struct FakeDesktop {
    // Atomic because the probes read these on the pool's thread while the test changes them on its
    // own.
    std::atomic<bool> composite{false};
    std::atomic<bool> enabled{false};
    std::atomic<bool> enableWorks{false};
    // The other probes always report a working desktop, so accessibility depends on `enabled`
    // alone and screen recording on `composite` alone. The empty pause lets any wait between tries
    // pass at once. Some lambdas capture this, so the struct must stay where it is.
    DesktopPermissions permissions{DesktopPermissions::Probes{
        .wayland = [] { return false; },
        .display = [] { return true; },
        .busAnswers = [] { return true; },
        .busEnabled = [this] { return std::optional<bool>(enabled.load()); },
        .xtest = [] { return true; },
        .composite = [this] { return composite.load(); },
        .enable =
            [this] {
                // While enableWorks is false, a request runs but changes nothing, like a bus that
                // keeps accessibility off.
                if (enableWorks)
                    enabled = true;
            },
        .pause = [](std::chrono::milliseconds) {},
    }};
};

// Runs what the worker posted until `done` holds (the worker is a real thread).
template <class Done>
bool settle(test::QueueExecutor& main, Done done) {
    // Uses real time, because the manual clock does not drive the worker thread. Ten seconds is
    // only the limit for a failure; the loop ends as soon as `done` holds.
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (std::chrono::steady_clock::now() < deadline) {
        main.runAll();
        if (done())
            return true;
        std::this_thread::yield();
    }
    return false;
}

}  // namespace

// Probes run on a worker once a second while shown, so a permission granted meanwhile shows within
// a tick; each press reports its event and asks again, and what asking cannot mend opens the docs.
TEST(Permissions, ListFollowsTheDesktopAndAsksOffTheMainThread) {
    FakeDesktop desktop;
    BlockingPool pool(1);
    test::QueueExecutor main;
    test::ManualClock clock{test::appEpoch};
    std::vector<std::string> requests;
    std::vector<std::string> opened;
    // An optional lets the test destroy the list early, at the end, while the pool, queue and
    // clock live on.
    std::optional<PermissionList> list(
        std::in_place,
        PermissionList::Environment{desktop.permissions, pool, main, clock,
                                    [&requests](Permission permission, std::string_view from) {
                                        requests.push_back(std::string(json::toString(permission)) +
                                                           " from " + std::string(from));
                                    },
                                    [&opened](const std::string& address) { opened.push_back(address); },
                                    "onboarding", "https://example.test/docs"});
    // False as well while no probe has answered, since the rows are then empty.
    auto granted = [&](std::size_t row) { return list->rows().size() == 2 && list->rows()[row].granted; };

    list->shown();
    EXPECT_TRUE(list->rows().empty()) << "the probe answers later, on the main thread";
    ASSERT_TRUE(settle(main, [&] { return list->rows().size() == 2; }));
    EXPECT_FALSE(granted(0));
    EXPECT_FALSE(list->rows()[0].opensDocs) << "a bus that keeps accessibility off may still switch";
    EXPECT_FALSE(granted(1));
    EXPECT_TRUE(list->rows()[1].opensDocs);

    // The clock is not advanced here, so the grant can only show because the press itself asks
    // again.
    desktop.enableWorks = true;
    list->openSettings(Permission::accessibility);
    ASSERT_TRUE(settle(main, [&] { return granted(0); }));
    EXPECT_TRUE(opened.empty());

    // Pressed twice to show that repeats are not merged: each press reports an event and opens the
    // docs.
    list->openSettings(Permission::screenRecording);
    list->openSettings(Permission::screenRecording);
    EXPECT_EQ(requests,
              (std::vector<std::string>{"accessibility from onboarding", "screen_recording from onboarding",
                                        "screen_recording from onboarding"}));
    EXPECT_EQ(opened, (std::vector<std::string>{"https://example.test/docs", "https://example.test/docs"}));

    // Nothing is pressed this time, so only the timed probe can find the change.
    desktop.composite = true;
    clock.advance(1s);
    ASSERT_TRUE(settle(main, [&] { return granted(1); })) << "within a tick";

    list->hidden();
    clock.advance(10s);
    EXPECT_EQ(clock.pending(), 0u) << "no probe is set while hidden";

    // An answer that comes after the list is gone reaches nobody.
    list->shown();
    // A probe may still be under way when the list goes. Draining the queue after the pool has
    // stopped runs an answer posted late, which must not touch the destroyed list.
    list.reset();
    pool.stop();
    main.runAll();
}
