/*
 * Tests the activity monitor by feeding it tool reports and reading back what the views show: the
 * running tool, the take, the log, the last call's time and the stop button. The Monitor fixture
 * joins a temporary defaults store to a clock moved by hand, so a test decides when time passes
 * and can relaunch over the same store. The table tests compare whole results case by case, while
 * the others go step by step through throttled writes, failing storage, notices and stops. Where a
 * worker thread takes part, latches and a main queue run by hand fix the order.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <latch>

#include "AppFeature/activity/ActivityMonitor.h"
#include "AppTestSupport.h"
#include "DemoCore/documents/ISO8601.h"

using namespace clipmoor;
using namespace std::chrono_literals;

namespace {

// A started report has neither a result nor a hint, since the call has not ended yet.
ToolActivity started(std::string tool, JSONValue arguments = JSONValue::Object{}) {
    return ToolActivity{ToolActivity::Kind::started, std::move(tool), std::move(arguments), {}, {}};
}

ToolActivity finished(std::string tool, JSONValue arguments = JSONValue::Object{},
                      JSONValue result = JSONValue::Object{}) {
    return ToolActivity{
        ToolActivity::Kind::finished, std::move(tool), std::move(arguments), std::move(result), {}};
}

// A failed call is a finished report as well: it carries a hint in place of a result.
ToolActivity failed(std::string tool, JSONValue arguments, std::string hint) {
    return ToolActivity{
        ToolActivity::Kind::finished, std::move(tool), std::move(arguments), {}, std::move(hint)};
}

JSONValue with(std::string key, JSONValue value) {
    return JSONValue::object({{std::move(key), std::move(value)}});
}

// The monitor over defaults in a temporary folder and a hand-moved clock.
struct Monitor {
    // The order of these members matters. They are destroyed from last to first, so the monitor
    // goes before the lines, defaults, clock and folder that its last write may still use.
    test::TempFolder folder;
    test::ManualClock clock{test::appEpoch};
    UserDefaults defaults{folder.path() / "defaults.json"};
    std::vector<std::string> lines;
    std::optional<ActivityMonitor> monitor;

    Monitor() { launch(); }
    // A new monitor over the same defaults, as after a relaunch.
    void launch() {
        // The old monitor's write at quit has to land before the new one reads the store.
        monitor.reset();
        // The lambda holds this, so a Monitor must stay at the address where it was built.
        monitor.emplace(defaults, clock, [this](const std::string& line) { lines.push_back(line); });
    }
    ActivityMonitor* operator->() { return &*monitor; }
    void record(const std::vector<ToolActivity>& reports) {
        for (const ToolActivity& report : reports) {
            monitor->record(report);
            // Spaces the reports out so that each has a time of its own, yet keeps a short list
            // well inside the one second between writes.
            clock.advance(10ms);
        }
    }
    std::optional<std::string> stored() const { return defaults.string(ActivityMonitor::lastCallKey); }
};

// What the views read of the take and the newest log row.
struct Seen {
    std::optional<std::string> runningTool;
    std::optional<std::string> appName;
    std::optional<std::string> takeTitle;
    std::vector<std::string> steps;
    std::optional<ActivityMonitor::FinishedTake> lastTake;
    std::int64_t counter = 0;
    std::optional<std::string> detail;
    bool ok = true;
    // Compares each field, so a case that names only a few also demands the defaults of the rest:
    // none, empty, 0 and ok.
    friend bool operator==(const Seen&, const Seen&) = default;
};

Seen seen(const ActivityMonitor& monitor) {
    Seen s{monitor.runningTool(), monitor.appName(), monitor.takeTitle(), monitor.steps(),
           monitor.lastTake(),    monitor.counter(), std::nullopt,        true};
    // With an empty log, detail stays none and ok stays true, which makes an idle monitor equal to
    // Seen{}.
    if (!monitor.log().empty()) {
        s.detail = monitor.log().front().detail;
        s.ok = monitor.log().front().ok;
    }
    return s;
}

// GoogleTest finds this operator and prints both sides with it when a comparison fails.
std::ostream& operator<<(std::ostream& out, const Seen& s) {
    auto text = [](const std::optional<std::string>& value) { return value ? "\"" + *value + "\"" : "none"; };
    out << "running " << text(s.runningTool) << ", app " << text(s.appName) << ", take " << text(s.takeTitle)
        << ", steps [";
    for (const std::string& step : s.steps)
        out << '"' << step << "\" ";
    out << "], last take " << (s.lastTake ? s.lastTake->id + "/" + s.lastTake->title : "none") << ", counter "
        << s.counter << ", detail " << text(s.detail) << (s.ok ? " ok" : " failed");
    return out;
}

}  // namespace

// Each rule of the take state, the running tool and the newest row's detail, from a fresh launch.
TEST(ActivityMonitor, ReportsChangeTheStateByTheRules) {
    struct Case {
        const char* name;
        std::vector<ToolActivity> reports;
        Seen expected;
    };
    const JSONValue takeDemo = with("title", "Demo");
    // The counter counts finished calls, failed ones included. In the caption case seven calls
    // finish but two captions become steps: Before comes ahead of the take, start_take has only a
    // title, Broken belongs to a failed call, one caption is empty and one is the number 5. That
    // leaves Open and Swipe up.
    const std::vector<Case> cases{
        {"a started report alone names the tool and logs nothing", {started("tap")}, {.runningTool = "tap"}},
        {"the first finish clears the tool though another call still runs",
         {started("tap"), started("observe"), finished("tap")},
         {.counter = 1}},
        {"start_take without a title",
         {finished("start_take")},
         {.takeTitle = "Untitled take", .counter = 1}},
        {"an empty title still records",
         {finished("start_take", with("title", ""))},
         {.takeTitle = "", .counter = 1, .detail = ""}},
        {"only non-empty captions of successful calls during a take become steps",
         {finished("tap", with("caption", "Before")), finished("start_take", takeDemo),
          finished("tap", with("caption", "Open")),
          failed("tap", with("caption", "Broken"), "No element matched."),
          finished("tap", with("caption", "")), finished("mark", with("caption", 5)),
          finished("swipe", with("caption", "Swipe up"))},
         {.takeTitle = "Demo", .steps = {"Open", "Swipe up"}, .counter = 7, .detail = "Swipe up"}},
        {"a second start_take restarts title and steps",
         {finished("start_take", takeDemo), finished("tap", with("caption", "Open")),
          finished("start_take", with("title", "Again"))},
         {.takeTitle = "Again", .counter = 3, .detail = "Again"}},
        {"end_take names the last take and keeps the steps",
         {finished("start_take", takeDemo), finished("tap", with("caption", "Open")),
          finished("end_take", JSONValue::Object{}, with("take_id", "t1"))},
         {.steps = {"Open"}, .lastTake = ActivityMonitor::FinishedTake{"t1", "Demo"}, .counter = 3}},
        {"end_take without a take id keeps the previous last take",
         {finished("start_take", takeDemo), finished("end_take", JSONValue::Object{}, with("take_id", "t1")),
          finished("start_take", with("title", "Other")), finished("end_take")},
         {.lastTake = ActivityMonitor::FinishedTake{"t1", "Demo"}, .counter = 4}},
        {"end_take with an id but no known title uses the id",
         {finished("end_take", JSONValue::Object{}, with("take_id", "t9"))},
         {.lastTake = ActivityMonitor::FinishedTake{"t9", "t9"}, .counter = 1}},
        {"a failed end_take leaves the take recording",
         {finished("start_take", takeDemo), failed("end_take", JSONValue::Object{}, "No take is recording.")},
         {.takeTitle = "Demo", .counter = 2, .detail = "No take is recording.", .ok = false}},
        {"a preparation without an app keeps the previous name",
         {finished("prepare_macos", JSONValue::Object{}, with("app", "TextEdit")),
          finished("prepare_ios", JSONValue::Object{}, JSONValue::Object{}),
          finished("prepare_macos", JSONValue::Object{}, JSONValue("not an object")),
          failed("prepare_ios", JSONValue::Object{}, "No simulator.")},
         {.appName = "TextEdit", .counter = 4, .detail = "No simulator.", .ok = false}},
        {"a failed call shows its hint over its caption",
         {failed("tap", with("caption", "Open"), "No element matched.")},
         {.counter = 1, .detail = "No element matched.", .ok = false}},
        {"a caption comes before a title",
         {finished("save_flow", JSONValue::object({{"title", "Login"}, {"caption", "Sign in"}}))},
         {.counter = 1, .detail = "Sign in"}},
        {"a title when there is no caption",
         {finished("save_flow", with("title", "Login"))},
         {.counter = 1, .detail = "Login"}},
        {"arguments that are no object give no detail",
         {finished("observe", JSONValue("text"))},
         {.counter = 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own folder, clock and monitor, so no take or stored time carries over
        // to the next.
        Monitor monitor;
        monitor.record(c.reports);
        EXPECT_EQ(seen(*monitor.monitor), c.expected);
        // One report is enough to count as connected, even a lone started one or a failed call.
        EXPECT_EQ(monitor->hasConnected(), true);
    }
}

// The log keeps the 30 newest finished calls, newest first, each with its own time and tool.
TEST(ActivityMonitor, LogKeepsTheNewestThirty) {
    Monitor monitor;
    const SystemTime first = monitor.clock.now();
    // The 31 finished calls are one more than the log holds, so id 1 drops out. Call i finishes i
    // - 1 seconds after the first: the front row is call 31 at 30 s and the back row is call 2 at
    // 1 s. The started reports add no rows.
    for (int i = 1; i <= 31; ++i) {
        monitor->record(started("observe"));
        monitor->record(finished(i == 31 ? "doctor" : "observe"));
        monitor.clock.advance(1s);
    }
    const auto& log = monitor->log();
    ASSERT_EQ(log.size(), 30u);
    EXPECT_EQ(log.front(), (ActivityMonitor::Entry{31, first + 30s, "doctor", std::nullopt, true}));
    EXPECT_EQ(log.back().id, 2);
    EXPECT_EQ(log.back().date, first + 1s);
    // Ids that fall by exactly one show that no call between the two ends is lost or listed twice.
    for (std::size_t i = 1; i < log.size(); ++i)
        EXPECT_EQ(log[i].id, log[i - 1].id - 1);
    // The counter goes on past the log's limit.
    EXPECT_EQ(monitor->counter(), 31);
}

// A client may send anything: names, captions, titles and hints are kept bounded.
TEST(ActivityMonitor, HugeClientTextIsKeptAsExcerpts) {
    Monitor monitor;
    // About a million characters, against a bound of 300 for each text that is kept.
    const std::string huge(1 << 20, 'x');
    monitor->record(started(huge));
    // ASSERT leaves the test when there is no value; an EXPECT would go on and dereference an
    // empty optional.
    ASSERT_TRUE(monitor->runningTool());
    EXPECT_LT(monitor->runningTool()->size(), 300u);
    EXPECT_LT(ActivityMonitor::toolTitle(huge).size(), 300u);
    monitor.record({finished("start_take", with("title", huge)), finished("tap", with("caption", huge)),
                    failed(huge, with("caption", huge), huge),
                    finished("prepare_macos", JSONValue::Object{}, with("app", huge)),
                    finished("end_take", JSONValue::Object{}, with("take_id", huge))});
    auto bounded = [](const std::optional<std::string>& text) { return text && text->size() < 300; };
    EXPECT_TRUE(bounded(monitor->steps().at(0)));
    EXPECT_TRUE(bounded(monitor->appName()));
    ASSERT_TRUE(monitor->lastTake());
    EXPECT_TRUE(bounded(monitor->lastTake()->id));
    EXPECT_TRUE(bounded(monitor->lastTake()->title));
    for (const auto& entry : monitor->log()) {
        EXPECT_LT(entry.tool.size(), 300u);
        EXPECT_TRUE(!entry.detail || bounded(entry.detail));
    }
    // The five finished calls stand newest first: end_take at 0, prepare_macos at 1, the failed
    // call at 2, tap at 3 and start_take at 4. Index 3 is therefore the tap, and its detail is the
    // caption, cut but still with its own beginning.
    EXPECT_TRUE(monitor->log()[3].detail->starts_with("xxxx"));
}

TEST(ActivityMonitor, FeedbackStatusTexts) {
    struct Case {
        const char* name;
        std::string tool;
        std::optional<JSONValue> result;
        std::optional<std::string> text;
    };
    // Wrapped in an optional because a call may have no result at all, which is a case of its own
    // below.
    auto result = [](std::initializer_list<std::pair<std::string, JSONValue>> members) {
        return std::optional<JSONValue>(JSONValue::object(members));
    };
    // A duplicate reads like a sent report, and both need a reference that is a string: without
    // one, or with the number 12, there is no text. For awaiting_user only the boolean true in
    // needs_user says that the user is waited for; the string yes counts as not set and gives the
    // uploading text.
    const std::vector<Case> cases{
        {"sent", "send_feedback", result({{"status", "sent"}, {"reference", "FB-12"}}),
         "FB-12 sent to the Clipmoor team"},
        {"duplicate", "send_feedback", result({{"status", "duplicate"}, {"reference", "FB-3"}}),
         "FB-3 sent to the Clipmoor team"},
        {"sent without a reference", "send_feedback", result({{"status", "sent"}}), std::nullopt},
        {"sent with a number as reference", "send_feedback", result({{"status", "sent"}, {"reference", 12}}),
         std::nullopt},
        {"queued", "send_feedback", result({{"status", "queued"}}), "Saved, sends when online"},
        {"sending without needs_user", "send_feedback", result({{"status", "sending"}}), "Uploading"},
        {"awaiting the user", "send_feedback", result({{"status", "awaiting_user"}, {"needs_user", true}}),
         "Waiting for you in Send Feedback"},
        {"needs_user not a boolean", "send_feedback",
         result({{"status", "awaiting_user"}, {"needs_user", "yes"}}), "Uploading"},
        {"another status", "send_feedback", result({{"status", "rejected"}}), std::nullopt},
        {"status not a string", "send_feedback", result({{"status", 1}}), std::nullopt},
        {"no result", "send_feedback", std::nullopt, std::nullopt},
        {"another tool", "tap", result({{"status", "queued"}}), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ActivityMonitor::feedbackStatusText(c.tool, c.result), c.text);
    }

    // Without a text of its own the row falls back to the call's caption.
    Monitor monitor;
    monitor->record(
        finished("send_feedback", with("caption", "Crash on export"), *result({{"status", "sent"}})));
    EXPECT_EQ(monitor->log().front().detail, "Crash on export");
    // A queued report has a text of its own, and that text wins over the caption.
    monitor->record(
        finished("send_feedback", with("caption", "Crash on export"), *result({{"status", "queued"}})));
    EXPECT_EQ(monitor->log().front().detail, "Saved, sends when online");
}

TEST(ActivityMonitor, ToolTitles) {
    // Some tools have a fixed title. Others are split at underscores and each word gets a capital
    // first letter and small ones after it, so sOME_new_TOOL becomes Some New Tool. A lone
    // underscore is two empty words with a space between them, and an empty name stays empty.
    const std::vector<std::pair<std::string, std::string>> cases{
        {"tap", "Tapped"},
        {"export", "Exported"},
        {"retake", "Replayed a flow"},
        {"replay_flow", "Replayed a flow"},
        {"list_targets", "Listed apps"},
        {"doctor", "Doctor"},
        {"update_status", "Update Status"},
        {"sOME_new_TOOL", "Some New Tool"},
        {"_", " "},
        {"", ""},
    };
    for (const auto& [tool, title] : cases)
        EXPECT_EQ(ActivityMonitor::toolTitle(tool), title) << tool;
}

// Only the last call's time outlives a launch, as ISO-8601 UTC text; anything else stored reads as
// a user who never connected.
TEST(ActivityMonitor, LastCallTimeOutlivesALaunch) {
    Monitor monitor;
    EXPECT_FALSE(monitor->hasConnected());
    EXPECT_FALSE(monitor->lastCallAt());
    const SystemTime called = monitor.clock.now();
    monitor.record({started("start_take"), finished("start_take", with("title", "Demo")),
                    finished("tap", with("caption", "Open"))});
    EXPECT_EQ(monitor.stored(), iso8601String(called));

    monitor.launch();
    EXPECT_TRUE(monitor->hasConnected());
    // The clock stands 30 ms past the first report by now. The new monitor knows only the stored
    // text, which has no fraction of a second, so the expected time is rounded down.
    EXPECT_EQ(monitor->lastCallAt(), std::chrono::floor<std::chrono::seconds>(monitor.clock.now()))
        << "the stored whole second";
    EXPECT_EQ(seen(*monitor.monitor), Seen{}) << "a relaunch starts idle with an empty log";
    monitor->record(finished("observe"));
    // Row ids start at 1 again with each launch, since the log itself is not stored.
    EXPECT_EQ(monitor->log().front().id, 1);

    // Three of these have the wrong type and one is plain words. The date of 30 February has the
    // right form but names no real day, so a check of the form alone would let it through.
    for (const JSONValue& stored :
         std::vector<JSONValue>{JSONValue(12.0), JSONValue("yesterday"), JSONValue("2026-02-30T10:00:00Z"),
                                JSONValue(true), JSONValue(JSONValue::Object{})}) {
        SCOPED_TRACE(stored.jsonString());
        // The report above was the first of its launch and was written at once. The old monitor
        // therefore has nothing left to write at quit that would replace the value planted here.
        monitor.defaults.set(ActivityMonitor::lastCallKey, stored);
        monitor.launch();
        EXPECT_FALSE(monitor->hasConnected());
    }
}

// A burst of reports writes the defaults once at first, then at most once a second, and the rest
// at quit.
TEST(ActivityMonitor, StoresTheTimeAtOnceThenAtMostOnceASecondAndAtQuit) {
    Monitor monitor;
    const SystemTime second = monitor.clock.now();
    auto storedAt = [&](std::chrono::seconds offset) { return iso8601String(second + offset); };
    // Starting 0.9 s in puts the three stored reports into different whole seconds, so the text
    // shows which one was written: 0.9 s reads as 0, 1.5 s as 1 and 2.5 s as 2.
    monitor.clock.advance(900ms);
    monitor->record(started("tap"));
    EXPECT_EQ(monitor.stored(), storedAt(0s)) << "the first report is written at once";
    monitor.clock.advance(600ms);
    monitor->record(finished("tap"));
    EXPECT_EQ(monitor.stored(), storedAt(0s)) << "0.6 s later: waits for the interval";
    monitor.clock.advance(300ms);
    EXPECT_EQ(monitor.stored(), storedAt(0s));
    // The first write came at 0.9 s, so the next is due at 1.9 s, which this step reaches exactly.
    // It stores the time of the report made at 1.5 s, not the time of the write.
    monitor.clock.advance(100ms);
    EXPECT_EQ(monitor.stored(), storedAt(1s)) << "written one second after the first write";
    // The next report comes at 2.5 s, only 0.6 s after the write at 1.9 s, so it has to wait for
    // 2.9 s.
    monitor.clock.advance(600ms);
    monitor->record(started("observe"));
    EXPECT_EQ(monitor.stored(), storedAt(1s));
    monitor.monitor.reset();
    EXPECT_EQ(monitor.stored(), storedAt(2s)) << "written at quit";
    // Moves past 2.9 s, when the waiting write was due. The quit has already done that work, and
    // no timer may stay behind that refers to the destroyed monitor.
    monitor.clock.advance(1s);
    EXPECT_EQ(monitor.clock.pending(), 0u);
}

// A report never writes the store on its own thread when a runner is given: the writes run where the
// runner puts them (the app's pool), each stores the newest time, and an older one run late stores
// nothing over it; the quit still writes at once.
TEST(ActivityMonitor, WritesGoThroughTheRunnerNewestFirstAndTheQuitWritesAtOnce) {
    Monitor monitor;
    std::vector<std::function<void()>> handed;
    monitor.monitor.reset();
    // This runner only collects the writes, so the test chooses when and in which order they run.
    monitor.monitor.emplace(monitor.defaults, monitor.clock, ActivityMonitor::Log{},
                            [&handed](std::function<void()> write) { handed.push_back(std::move(write)); });
    const SystemTime first = monitor.clock.now();
    monitor->record(started("tap"));
    EXPECT_EQ(monitor.stored(), std::nullopt) << "nothing written on the reporting thread";
    ASSERT_EQ(handed.size(), 1u);
    // A full second passes so that the second report gets a write of its own at once instead of
    // waiting for the interval.
    monitor.clock.advance(1s);
    const SystemTime second = monitor.clock.now();
    monitor->record(finished("tap"));
    ASSERT_EQ(handed.size(), 2u);
    // The later write runs first, as can happen when two pool workers take one each.
    handed[1]();
    EXPECT_EQ(monitor.stored(), iso8601String(second));
    handed[0]();
    EXPECT_EQ(monitor.stored(), iso8601String(second))
        << "the older write came late: " << iso8601String(first);

    monitor.clock.advance(300ms);
    monitor->record(started("observe"));
    monitor.monitor.reset();
    EXPECT_EQ(monitor.stored(), iso8601String(second + 300ms)) << "written at quit";
}

// A store that cannot be written never fails a report: the time stays in memory, the failure is
// said once, and the time is written once the store works again.
TEST(ActivityMonitor, UnwritableDefaultsNeverFailAReport) {
    Monitor monitor;
    std::ofstream(monitor.folder.path() / "blocker") << "a file where a folder should be";
    // The path leads through blocker, which is a plain file, so each write fails until a folder
    // takes its place. Unlike a folder without write permission, this also fails for a user with
    // full rights.
    UserDefaults unwritable(monitor.folder.path() / "blocker" / "defaults.json");
    std::vector<std::string> lines;
    std::optional<ActivityMonitor> activity;
    activity.emplace(unwritable, monitor.clock, [&lines](const std::string& line) { lines.push_back(line); });
    // Five rounds of 700 ms make 3.5 s, so the one second interval passes several times and
    // writing is tried again, yet only one line may be logged.
    for (int i = 0; i < 5; ++i) {
        EXPECT_NO_THROW(activity->record(started("tap")));
        EXPECT_NO_THROW(activity->record(finished("tap", with("caption", "Open"))));
        monitor.clock.advance(700ms);
    }
    EXPECT_TRUE(activity->hasConnected());
    // The last round moved the clock 700 ms on after its reports, hence the subtraction.
    EXPECT_EQ(activity->lastCallAt(), monitor.clock.now() - 700ms);
    EXPECT_EQ(activity->log().size(), 5u);
    EXPECT_EQ(lines.size(), 1u) << "said once";

    std::filesystem::remove(monitor.folder.path() / "blocker");
    std::filesystem::create_directory(monitor.folder.path() / "blocker");
    const SystemTime last = monitor.clock.now();
    activity->record(started("observe"));
    // Two seconds are longer than the interval, so the time gets stored even if this report first
    // had to wait.
    monitor.clock.advance(2s);
    EXPECT_EQ(unwritable.string(ActivityMonitor::lastCallKey), iso8601String(last));

    // At quit too, without a throw out of the destructor.
    std::filesystem::remove_all(monitor.folder.path() / "blocker");
    std::ofstream(monitor.folder.path() / "blocker") << "blocked again";
    activity->record(started("observe"));
    EXPECT_NO_THROW(activity.reset());
    // The first failure was followed by a write that worked, so a new failure is worth a line
    // again; the report and the quit together add just one.
    EXPECT_EQ(lines.size(), 2u);

    // A store unreadable at launch reads as never connected.
    std::filesystem::remove(monitor.folder.path() / "blocker");
    // A folder at the path of the defaults file itself makes reading fail, not only writing.
    std::filesystem::create_directories(monitor.folder.path() / "blocker" / "defaults.json");
    activity.emplace(unwritable, monitor.clock);
    EXPECT_FALSE(activity->hasConnected());
}

// Views are told of real changes only.
TEST(ActivityMonitor, EqualValuesNotifyNobody) {
    Monitor monitor;
    int notices = 0;
    // The subscription lasts as long as this handle, which is why it is kept in a variable and
    // dropped further down.
    Observers::Subscription subscription = monitor->observe([&notices] { ++notices; });
    monitor->record(started("tap"));
    // Checks that a notice comes, not how many: the number of notices for one report is left open.
    EXPECT_GT(notices, 0);
    notices = 0;
    monitor->record(started("tap"));
    EXPECT_EQ(notices, 0) << "the same tool at the same time";
    monitor->stop();
    EXPECT_EQ(notices, 0) << "a stop with nothing to stop";
    // The result names no app and the clock has not moved, but the finish still clears the running
    // tool and adds a row, so the views must hear of it.
    monitor->record(finished("prepare_macos", JSONValue::Object{}, JSONValue::Object{}));
    EXPECT_GT(notices, 0);
    subscription.reset();
    notices = 0;
    monitor->record(started("tap"));
    EXPECT_EQ(notices, 0) << "a dropped subscription";
}

// The stop runs the installed action once per recording take; reports recorded while it runs
// (the stop's own end_take) end the take, and the button comes back whatever the action achieved.
TEST(ActivityMonitor, StopRunsTheActionOnceAndReportsFlowMeanwhile) {
    Monitor monitor;
    int finishedStops = 0;
    auto count = [&finishedStops] { ++finishedStops; };
    monitor->stop(count);
    EXPECT_EQ(finishedStops, 1) << "without an action it returns at once";

    std::vector<std::function<void()>> running;
    // Keeps each done callback instead of calling it, so the stop stays under way until the test
    // calls it.
    monitor->setStopTake([&running](std::function<void()> done) { running.push_back(std::move(done)); });
    monitor->stop(count);
    EXPECT_TRUE(running.empty()) << "no take is recording";
    EXPECT_EQ(finishedStops, 2);

    monitor.record({finished("start_take", with("title", "Demo"))});
    // The first press waits for its done callback, while the second finds a stop under way and is
    // answered at once. The count therefore goes from 2 to 3 here and reaches 4 only when the
    // first callback runs.
    monitor->stop(count);
    monitor->stop(count);
    ASSERT_EQ(running.size(), 1u) << "a second press while stopping starts nothing";
    EXPECT_TRUE(monitor->stopping());
    EXPECT_EQ(finishedStops, 3);

    // A failed end_take neither ends the take nor the stopping state; only the action's done
    // callback gives the button back.
    monitor.record(
        {started("end_take"), failed("end_take", JSONValue::Object{}, "The recorder did not stop.")});
    EXPECT_TRUE(monitor->stopping());
    EXPECT_EQ(monitor->takeTitle(), "Demo");
    running.front()();
    EXPECT_FALSE(monitor->stopping()) << "a failed stop leaves the button usable";
    EXPECT_EQ(finishedStops, 4);

    monitor->stop(count);
    ASSERT_EQ(running.size(), 2u) << "the user may try again";
    // Here the take ends with the report, while the stop lasts until done is called: the two
    // states change separately.
    monitor.record({started("end_take"), finished("end_take", JSONValue::Object{}, with("take_id", "t1"))});
    EXPECT_TRUE(monitor->stopping());
    EXPECT_FALSE(monitor->takeTitle());
    EXPECT_EQ(monitor->lastTake(), (ActivityMonitor::FinishedTake{"t1", "Demo"}));
    EXPECT_EQ(monitor->log().front().tool, "end_take");
    running.back()();
    EXPECT_FALSE(monitor->stopping());

    // An answer after the monitor is gone reaches nobody.
    monitor.record({finished("start_take")});
    monitor->stop();
    // Three actions in all: the failed stop, its retry and this one. The presses without a take or
    // during a stop added none.
    ASSERT_EQ(running.size(), 3u);
    monitor.monitor.reset();
    running.back()();
}

// The container's action: the blocking end_take runs off the main thread, so the main thread
// records its reports meanwhile, and the answer comes back through the main executor, also when the
// call throws or the pool has stopped.
TEST(ActivityMonitor, StopOnAWorkerAnswersThroughTheMainThread) {
    Monitor monitor;
    // Stands for the main thread: what is posted here runs only when the test calls runAll(), on
    // the test's own thread.
    test::QueueExecutor main;
    BlockingPool pool(2);
    // The first latch tells the test that both reports are queued. The second holds the worker
    // inside the call until the test has looked at the state in between.
    std::latch reported(1);
    std::latch release(1);
    monitor->setStopTake(stopTakeOnWorker(
        [&] {
            // The router's reports of the stop's own call, posted to the main thread.
            main.post([&] { monitor->record(started("end_take")); });
            main.post(
                [&] { monitor->record(finished("end_take", JSONValue::Object{}, with("take_id", "t1"))); });
            reported.count_down();
            release.wait();
        },
        pool, main));
    monitor->record(finished("start_take", with("title", "Demo")));
    bool over = false;
    monitor->stop([&over] { over = true; });
    reported.wait();
    // Runs the two queued reports while the worker is still held, which would be impossible if the
    // stop blocked the main thread.
    main.runAll();
    EXPECT_TRUE(monitor->stopping()) << "the main thread recorded while the stop still ran";
    EXPECT_EQ(monitor->lastTake(), (ActivityMonitor::FinishedTake{"t1", "Demo"}));
    // The order counts: the release lets the call return, stopping the pool lets the worker finish
    // and post its answer, and runAll() then delivers it. Stopping the pool first would wait for a
    // worker that is still held.
    release.count_down();
    pool.stop();
    main.runAll();
    EXPECT_FALSE(monitor->stopping());
    EXPECT_TRUE(over);

    // A throwing call and a stopped pool both give the button back.
    BlockingPool throwingPool(1);
    monitor->setStopTake(
        stopTakeOnWorker([] { throw std::runtime_error("router gone"); }, throwingPool, main));
    // The earlier take has ended, and a stop without a recording take would never run the action,
    // so a new one begins.
    monitor->record(finished("start_take"));
    monitor->stop();
    throwingPool.stop();
    main.runAll();
    EXPECT_FALSE(monitor->stopping());

    // This pool was stopped above, so it cannot take the call and the answer has to come without a
    // worker. The take is still recording, because the throwing call reported no end_take.
    monitor->setStopTake(stopTakeOnWorker([] {}, pool, main));
    monitor->stop();
    main.runAll();
    EXPECT_FALSE(monitor->stopping());

    // The buttons' action hops to the main thread before it stops.
    bool called = false;
    // Answers within the call itself, so this stop is over as soon as it has run.
    monitor->setStopTake([&called](std::function<void()> done) {
        called = true;
        done();
    });
    stopTakeAction(*monitor.monitor, main);
    // Nothing may happen before the queue runs, as the caller of the action may be on another
    // thread.
    EXPECT_FALSE(called);
    main.runAll();
    EXPECT_TRUE(called);
}

TEST(ActivityMonitor, AgentCountsAsConnectedForSixHundredSeconds) {
    const SystemTime now = test::appEpoch;
    // The limit itself is outside: 599.999 s ago still counts and 600 s ago does not. The distance
    // is judged in both directions, so a call 5 s ahead of now, as after the clock was set back,
    // counts as connected, while one 600 s ahead does not.
    const std::vector<std::pair<std::optional<SystemTime>, bool>> cases{
        {std::nullopt, false}, {now, true},           {now - 599s, true}, {now - 599999ms, true},
        {now - 600s, false},   {now - 86400s, false}, {now + 5s, true},   {now + 600s, false},
    };
    for (const auto& [lastCallAt, connected] : cases) {
        SCOPED_TRACE(lastCallAt ? iso8601String(*lastCallAt) : "none");
        EXPECT_EQ(isAgentConnected(lastCallAt, now), connected);
    }
}
