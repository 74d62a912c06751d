/*
 * Checks when an agent's report may go out, given a log of earlier ones, and how the stored mode
 * setting is read. The limiter gets the log and the current time as arguments, so the tests build
 * logs from ages relative to a fixed instant and no real clock is involved. Expected waits follow
 * from the age of the oldest counted entry.
 */
#include <gtest/gtest.h>

#include "Feedback/AgentFeedback.h"
#include "Identity/UserDefaults.h"
#include "TestSupport/TemporaryFolder.h"

using namespace clipmoor;
using namespace clipmoor::feedback;
using namespace std::chrono_literals;

namespace {

const SystemTime now = SystemTime(std::chrono::seconds(1'700'000'000));

// A negative age gives a date in the future. Without a message the entry gets a text of its own
// from the counter, so filler entries do not turn into duplicates of each other or of the report
// under test.
SentFeedback sent(std::chrono::duration<double> age, bool automatic = true, std::string message = "",
                  SentStatus status = SentStatus::sent, FeedbackKind kind = FeedbackKind::bug) {
    static int counter = 0;
    SentFeedback e;
    e.id = "E" + std::to_string(++counter);
    e.date = now - std::chrono::duration_cast<SystemTime::duration>(age);
    e.automatic = automatic;
    e.message = message.empty() ? e.id + " distinct" : message;
    e.status = status;
    e.kind = kind;
    return e;
}

// Entries run from oldest to newest: repeated(10, 3000s, 60s) has ages 3000, 2940 and so on down
// to 2460 seconds.
std::vector<SentFeedback> repeated(int count, std::chrono::milliseconds oldest, std::chrono::seconds step) {
    std::vector<SentFeedback> log;
    for (int i = 0; i < count; ++i)
        log.push_back(sent(oldest - step * i));
    return log;
}

}  // namespace

// Fault: an agent flooding the service, or a repeat of a report going out again.
TEST(AgentFeedbackLimiter, Verdicts) {
    AgentFeedbackLimiter limiter;
    using Limited = AgentFeedbackLimiter::Limited;
    using Allow = AgentFeedbackLimiter::Allow;
    const std::string message = "The Export button, does nothing!";

    EXPECT_EQ(limiter.verdict(FeedbackKind::bug, message, {}, now), AgentFeedbackLimiter::Verdict(Allow{}));

    // Differs from the message in case, punctuation and white space only, and is the user's own
    // report: it still has to count as a duplicate.
    SentFeedback earlier = sent(300s, false, "the export BUTTON\ndoes nothing");
    auto duplicate = limiter.verdict(FeedbackKind::bug, message, {earlier}, now);
    ASSERT_TRUE(std::holds_alternative<AgentFeedbackLimiter::Duplicate>(duplicate));
    EXPECT_EQ(std::get<AgentFeedbackLimiter::Duplicate>(duplicate).earlier.id, earlier.id);
    // The same text under another kind is a different report.
    EXPECT_EQ(limiter.verdict(FeedbackKind::idea, message, {earlier}, now),
              AgentFeedbackLimiter::Verdict(Allow{}));
    // A failed report never arrived, so the same text may be sent again.
    EXPECT_EQ(
        limiter.verdict(FeedbackKind::bug, message, {sent(300s, true, message, SentStatus::failed)}, now),
        AgentFeedbackLimiter::Verdict(Allow{}));
    // The duplicate window is open at its end: at exactly 600 seconds the text may go out again.
    EXPECT_EQ(limiter.verdict(FeedbackKind::bug, message, {sent(600s, true, message)}, now),
              AgentFeedbackLimiter::Verdict(Allow{}));
    // A future entry is no count but still a duplicate; duplicate wins over a limit.
    std::vector<SentFeedback> full = repeated(10, 3000s, 60s);
    full.insert(full.begin(), sent(-60s, true, message));
    EXPECT_TRUE(std::holds_alternative<AgentFeedbackLimiter::Duplicate>(
        limiter.verdict(FeedbackKind::bug, message, full, now)));

    struct Case {
        const char* name;
        std::vector<SentFeedback> log;
        AgentFeedbackLimiter::Verdict expected;
    };
    // Nine entries are one short of the hourly limit, so the tenth one alone decides whether its
    // sort is counted.
    std::vector<SentFeedback> nineAndFailed = repeated(9, 3000s, 60s);
    nineAndFailed.push_back(sent(100s, true, "", SentStatus::failed));
    std::vector<SentFeedback> nineAndUser = repeated(9, 3000s, 60s);
    nineAndUser.push_back(sent(100s, false));
    // Only nine of these fifteen fall within the hour, so the daily limit has to answer. The
    // oldest is 80000 seconds old and leaves the day in 86400 - 80000 = 6400 seconds.
    std::vector<SentFeedback> dayFull = repeated(6, 80000s, 1000s);
    for (auto& e : repeated(9, 3000s, 60s))
        dayFull.push_back(e);
    std::vector<SentFeedback> futureTen = repeated(9, 3000s, 60s);
    futureTen.push_back(sent(-100s));
    // The wait lasts until the oldest counted entry leaves its window: 3600 - 3000 = 600 seconds
    // in the first row, 3600 - 3599 = 1 in the second.
    std::vector<Case> cases = {
        {"ten in the hour", repeated(10, 3000s, 60s), Limited{600, "10 reports in the last hour"}},
        {"oldest almost an hour old", repeated(10, std::chrono::seconds(3599), 60s),
         Limited{1, "10 reports in the last hour"}},
        {"failed ones count", nineAndFailed, Limited{600, "10 reports in the last hour"}},
        {"the user's do not", nineAndUser, Allow{}},
        {"fifteen in the day", dayFull, Limited{6400, "15 reports in the last 24 hours"}},
        {"future dates do not count", futureTen, Allow{}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(limiter.verdict(FeedbackKind::bug, "new", c.log, now), c.expected);
    }
    // Half a second is left here, and the expected wait is a full second: a fraction must not be
    // rounded down to no wait.
    auto almost = limiter.verdict(FeedbackKind::bug, "new", repeated(10, 3599s + 500ms, 60s), now);
    EXPECT_EQ(std::get<Limited>(almost).retryAfter, 1.0);

    // With limits of zero, one entry inside a window is enough to block: 86400 - 4000 = 82400
    // seconds. With the only entry older than a day nothing is left to wait for, and the verdict
    // is Allow.
    AgentFeedbackLimiter none{0, 0, 600};
    EXPECT_EQ(none.verdict(FeedbackKind::bug, "new", {sent(4000s)}, now),
              AgentFeedbackLimiter::Verdict(Limited{82400, "0 reports in the last 24 hours"}));
    EXPECT_EQ(none.verdict(FeedbackKind::bug, "new", {sent(90000s)}, now),
              AgentFeedbackLimiter::Verdict(Allow{}));
}

// A missing key and a value in another case both leave the mode automatic; only the exact
// lower-case "ask" switches it.
TEST(AgentFeedbackMode, OnlyAskExactlyAsks) {
    clipmoor::testing::TemporaryFolder folder;
    UserDefaults defaults(folder / "defaults.json");
    EXPECT_EQ(currentAgentFeedbackMode(defaults), AgentFeedbackMode::automatic);
    defaults.set(agentFeedbackModeKey, JSONValue("Ask"));
    EXPECT_EQ(currentAgentFeedbackMode(defaults), AgentFeedbackMode::automatic);
    defaults.set(agentFeedbackModeKey, JSONValue("ask"));
    EXPECT_EQ(currentAgentFeedbackMode(defaults), AgentFeedbackMode::ask);
    EXPECT_EQ(label(AgentFeedbackMode::ask), "Ask me first");
}
