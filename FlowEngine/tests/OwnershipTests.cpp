#include <gtest/gtest.h>
#include <unistd.h>

#include "StudioFixture.h"

namespace clipmoor::testing {
namespace {

using namespace std::chrono_literals;

class OwnershipTest : public StudioTest {
  protected:
    void SetUp() override {
        prepare(signInScreen());
        alive = {1, 2};
        call("tap", args(R"({"label": "Email"})"), owner);
    }
    const StudioCaller owner{1, "Claude Code"};
    const StudioCaller other{2, "Cursor"};
};

TEST_F(OwnershipTest, ASuccessfulSessionToolMakesItsCallerTheOwner) {
    const auto current = StudioTestAccess::owner(*studio);
    ASSERT_TRUE(current);
    EXPECT_EQ(current->caller, owner);
    // The same process under another client name is the owner.
    EXPECT_NO_THROW(call("tap", args(R"({"label": "Email"})"), StudioCaller{1, "other name"}));
    // Tools that are no session tools never fail busy and never change the owner.
    EXPECT_NO_THROW(call("list_targets", JSONValue::Object{}, other));
    EXPECT_NO_THROW(call("doctor", JSONValue::Object{}, other));
    EXPECT_EQ(failure("save_flow", JSONValue::Object{}, other).code, "bad_request");
    EXPECT_EQ(StudioTestAccess::owner(*studio)->caller.pid, 1);
}

TEST_F(OwnershipTest, IdleLimitAndRetryAdvice) {
    struct Case {
        std::chrono::seconds idle;
        std::optional<std::int64_t> retryAfterMs;  // none: allowed
    } cases[] = {{10s, 60000}, {899s, 5000}, {870s, 30000}, {900s, std::nullopt}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.idle.count());
        StudioTestAccess::setOwner(*studio, SessionOwner{owner, std::nullopt, clock.elapsed()});
        clock.advance(c.idle);
        try {
            call("tap", args(R"({"label": "Email"})"), other);
            EXPECT_FALSE(c.retryAfterMs);
            EXPECT_EQ(StudioTestAccess::owner(*studio)->caller, other);
        } catch (const ToolError& error) {
            ASSERT_TRUE(c.retryAfterMs) << error.hint;
            EXPECT_EQ(error.code, "session_busy");
            EXPECT_EQ(error.retryAfterMs, c.retryAfterMs);
            EXPECT_EQ(error.retryable, true);
            EXPECT_EQ(error.hint,
                      "Another agent (Claude Code) is using Clipmoor on this computer: it prepared Demo "
                      "(session session-1) and last called a tool " +
                          std::to_string(c.idle.count()) + " s ago. tap would drive its app.");
            EXPECT_EQ(error.fix->size(), 2u);
        }
    }
}

TEST_F(OwnershipTest, ARefusedPrepareOffersTakeOverAndARecordingTakeCannotBeTaken) {
    clock.advance(10s);
    ToolError refused = failure("prepare_ios", JSONValue::Object{}, other);
    EXPECT_TRUE(refused.hint.ends_with("prepare_ios would quit its app."));
    ASSERT_EQ(refused.fix->size(), 3u);
    EXPECT_EQ(refused.fix->at(1).arguments, args(R"({"take_over": true})"));
    EXPECT_EQ(*refused.details,
              args(R"({"other_client": "Claude Code", "app": "Demo", "session_id": "session-1",
                                         "idle_s": 10, "take_running": false})"));

    auto recorder = std::make_shared<FakeRecorder>();
    startTake(recorder);
    clock.advance(std::chrono::minutes(10));
    refused = failure("prepare_macos", args(R"({"take_over": true})"), other);
    EXPECT_EQ(refused.retryAfterMs, 30000);
    EXPECT_NE(refused.hint.find(", and a take is recording"), std::string::npos);
    EXPECT_EQ(refused.fix->size(), 2u);
    EXPECT_EQ(recorder->stops, 0);
    // A refusal is not the take's trouble.
    EXPECT_TRUE(StudioTestAccess::builder(*studio)->issues.empty());

    // "true" as a string is no take-over.
    clock.advance(std::chrono::minutes(5));
    EXPECT_EQ(failure("prepare_macos", args(R"({"take_over": "true"})"), other).code, "session_busy");
    EXPECT_EQ(failure("tap", args(R"({"take_over": true, "label": "Email"})"), other).code, "session_busy");
    // After 15 minutes of silence a replacing tool with the flag takes the recording session over.
    EXPECT_EQ(failure("prepare_macos", args(R"({"take_over": true})"), other).code, "not_implemented");
    EXPECT_EQ(recorder->stops, 1);
    EXPECT_FALSE(StudioTestAccess::hasTake(*studio));
    EXPECT_FALSE(StudioTestAccess::owner(*studio));
    // The old app was closed before the new one was asked for, so nothing is left prepared.
    EXPECT_FALSE(StudioTestAccess::hasSession(*studio));
    EXPECT_EQ(driver->count("close"), 1u);
}

TEST_F(OwnershipTest, ADeadOwnerOrAReusedPidLosesTheSession) {
    alive.erase(1);
    EXPECT_NO_THROW(call("tap", args(R"({"label": "Email"})"), other));
    EXPECT_EQ(StudioTestAccess::owner(*studio)->caller, other);
}

TEST_F(OwnershipTest, CallsWithoutACallerPassAndActivityRenewsTheOwner) {
    EXPECT_NO_THROW(call("tap", args(R"({"label": "Email"})")));
    EXPECT_EQ(StudioTestAccess::owner(*studio)->caller, owner);
    clock.advance(899s);
    studio->noteActivity(owner);
    studio->noteActivity(other);
    clock.advance(10s);
    EXPECT_EQ(failure("tap", args(R"({"label": "Email"})"), other).code, "session_busy");
    EXPECT_EQ(*studio->ownerSummary(owner).get("yours"), JSONValue(true));
    EXPECT_EQ(*studio->ownerSummary(other).get("idle_s"), JSONValue(10));
}

TEST(ProcessIdentityTests, StandardLivenessUsesSignalsAndStartTimes) {
    const auto self = static_cast<std::int32_t>(::getpid());
    const std::optional<std::uint64_t> started = SessionOwnership::procStartTime(self);
    ASSERT_TRUE(started);
    EXPECT_TRUE(SessionOwnership::processIsAlive({self, started}));
    EXPECT_TRUE(SessionOwnership::processIsAlive({self, std::nullopt}));
    // The same pid with another start time is a new process that reused the number.
    EXPECT_FALSE(SessionOwnership::processIsAlive({self, *started + 1}));
    EXPECT_FALSE(SessionOwnership::processIsAlive({0, std::nullopt}));
    EXPECT_FALSE(SessionOwnership::processIsAlive({-5, std::nullopt}));
    // pid 1 belongs to another user unless these tests run as root: EPERM still counts as alive.
    EXPECT_TRUE(SessionOwnership::processIsAlive({1, std::nullopt}));
    const SessionOwnership standard = SessionOwnership::standard();
    EXPECT_EQ(standard.idleLimit.count(), 900);
    // Idle time is counted on the studio clock's elapsed() (CLOCK_BOOTTIME in the app).
    EXPECT_GT(SystemClock().elapsed().count(), 0);
}

}  // namespace
}  // namespace clipmoor::testing
